#include <Common.h>
#include <Error.h>
#include <MetaDataLoader.h>
#include <MetaDataXml.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kv {
namespace {

using X = detail::MetaDataXml;

constexpr const char* ParentPath = "/MetaStorage/Menus/Menu";
constexpr const char* ItemPath = "/MetaStorage/Menus/Menu/Item";

/// A redefinition as the rule reads: each source element replaces the first element of
/// the list as it stood before that is not yet replaced and has its key, checking on the
/// way that every element has one; it then moves to the end of the first parent.
void redefineByTheRule(pugi::xml_document& main, const pugi::xml_node& source)
{
    const X::Nodes sources = X::select(source, QString::fromLatin1(ItemPath).mid(1));
    pugi::xml_node parent = X::select(main, QString::fromLatin1(ParentPath)).front();
    X::Nodes listed = X::select(main, QString::fromLatin1(ItemPath));
    std::vector<bool> taken(listed.size(), false);
    for (const pugi::xml_node& node : sources) {
        const std::string value = node.attribute("Name").value();
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (taken[i])
                continue;
            const pugi::xml_attribute key = listed[i].attribute("Name");
            if (!key)
                throw Error(1, QStringLiteral("no key"));
            if (value == key.value()) {
                taken[i] = true;
                listed[i].parent().remove_child(listed[i]);
                break;
            }
        }
        parent.append_move(node);
    }
}

/// Menus of items with keys from a few letters, some without a key, with other elements
/// between them; the source, a scratch element of the same document as the loader makes.
std::string randomMenus(std::mt19937& random, int menus, int items)
{
    const char* const keys[] = {"a", "b", "c", "d", ""};
    std::string xml;
    for (int m = 0; m < menus; ++m) {
        xml += "<Menu>";
        const int count = int(random() % unsigned(items + 1));
        for (int i = 0; i < count; ++i) {
            switch (random() % 10) {
            case 0:
                xml += "<Item Caption=\"keyless\"/>";
                break;
            case 1:
                xml += "<Other Name=\"a\"/>";
                break;
            default:
                xml += std::string("<Item Name=\"") + keys[random() % 5] + "\" Caption=\"" +
                       std::to_string(i) + "\"/>";
            }
        }
        xml += "</Menu>";
    }
    return xml;
}

struct Outcome
{
    bool raised = false;
    std::string merged;
};

Outcome redefine(const std::string& mainMenus, const std::string& sourceMenus, bool byTheRule)
{
    pugi::xml_document main;
    EXPECT_TRUE(
        main.load_string(("<MetaStorage><Menus>" + mainMenus + "</Menus></MetaStorage>").c_str()));
    pugi::xml_node source = main.append_child("kv.include");
    const std::string sourceXml = "<MetaStorage><Menus>" + sourceMenus + "</Menus></MetaStorage>";
    EXPECT_TRUE(source.append_buffer(sourceXml.data(), sourceXml.size()));
    Outcome outcome;
    try {
        if (byTheRule)
            redefineByTheRule(main, source);
        else
            detail::MetaDataLoader::redefineNodes(main, source, "Item",
                                                  QString::fromLatin1(ParentPath), "Name");
    } catch (const Error&) {
        outcome.raised = true;
    }
    main.remove_child(source);
    outcome.merged = X::serialise(main);
    return outcome;
}

class MetaDataLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { Common::resetForTests(); }
    void TearDown() override { Common::resetForTests(); }
};

TEST_F(MetaDataLoaderTest, RedefinitionFollowsTheRuleOverManyLists)
{
    std::mt19937 random(27);
    int raised = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::string mainMenus = randomMenus(random, 1 + int(random() % 3), 7);
        const std::string sourceMenus = randomMenus(random, 1, 5);
        const Outcome expected = redefine(mainMenus, sourceMenus, true);
        const Outcome found = redefine(mainMenus, sourceMenus, false);
        ASSERT_EQ(found.raised, expected.raised) << mainMenus << "\n" << sourceMenus;
        if (!expected.raised) {
            ASSERT_EQ(found.merged, expected.merged) << mainMenus << "\n" << sourceMenus;
        }
        raised += expected.raised;
    }
    // Both kinds of outcome were met often.
    EXPECT_GT(raised, 200);
    EXPECT_LT(raised, 1800);
}

TEST_F(MetaDataLoaderTest, RedefinitionCases)
{
    const struct
    {
        const char* main;
        const char* source;
        const char* merged; // empty: raises
    } cases[] = {
        // Replaced in place of the first match, the rest kept, the new one last.
        {"<Menu><Item Name=\"a\"/><Item Name=\"b\"/><Item Name=\"a\" C=\"2\"/></Menu>",
         "<Menu><Item Name=\"a\" C=\"new\"/></Menu>",
         "<Menu><Item Name=\"b\"/><Item Name=\"a\" C=\"2\"/><Item Name=\"a\" C=\"new\"/></Menu>"},
        // The same key twice replaces both old ones, never the one just moved in.
        {"<Menu><Item Name=\"a\" C=\"1\"/><Item Name=\"a\" C=\"2\"/></Menu>",
         "<Menu><Item Name=\"a\" C=\"x\"/><Item Name=\"a\" C=\"y\"/><Item Name=\"a\" "
         "C=\"z\"/></Menu>",
         "<Menu><Item Name=\"a\" C=\"x\"/><Item Name=\"a\" C=\"y\"/><Item Name=\"a\" "
         "C=\"z\"/></Menu>"},
        // An element without the key after the match is not looked at...
        {"<Menu><Item Name=\"a\"/><Item/></Menu>", "<Menu><Item Name=\"a\" C=\"n\"/></Menu>",
         "<Menu><Item/><Item Name=\"a\" C=\"n\"/></Menu>"},
        // ...one before it raises, as does one anywhere when nothing matches.
        {"<Menu><Item/><Item Name=\"a\"/></Menu>", "<Menu><Item Name=\"a\"/></Menu>", ""},
        {"<Menu><Item Name=\"a\"/><Item/></Menu>", "<Menu><Item Name=\"z\"/></Menu>", ""},
        // Items of every menu are looked at; the new ones join the first menu.
        {"<Menu><Item Name=\"a\"/></Menu><Menu><Item Name=\"b\"/></Menu>",
         "<Menu><Item Name=\"b\" C=\"n\"/></Menu>",
         "<Menu><Item Name=\"a\"/><Item Name=\"b\" C=\"n\"/></Menu><Menu/>"},
        // An empty first menu is passed over.
        {"<Menu/><Menu><Item Name=\"b\"/></Menu>", "<Menu><Item Name=\"b\" C=\"n\"/></Menu>",
         "<Menu><Item Name=\"b\" C=\"n\"/></Menu><Menu/>"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = redefine(c.main, c.source, false);
        if (!*c.merged) {
            EXPECT_TRUE(outcome.raised) << c.main;
            continue;
        }
        EXPECT_FALSE(outcome.raised) << c.main;
        EXPECT_EQ(outcome.merged,
                  std::string("<MetaStorage><Menus>") + c.merged + "</Menus></MetaStorage>");
    }
}

} // namespace
} // namespace kv
