/*
 * Tests the wait-cursor stack: Push installs a wait cursor as the application override, nested
 * pushes keep it, the matching last Pop removes it, a Pop on an empty stack leaves depth at 0, and
 * SetDefault drops the override without changing depth.
 */
#include <MousePointerHelper.h>

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace {

// Returns -1 when no override cursor is set, so "no override" can be compared like a shape.
int overrideShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

TEST(MousePointerHelperTest, NestedPushesRestoreThePointerOfTheFirst)
{
    // Clearing first keeps cursor state from other tests out of this one.
    kv::MousePointerHelper::SetDefault();
    kv::MousePointerHelper::Push();
    EXPECT_EQ(overrideShape(), int(Qt::WaitCursor));
    kv::MousePointerHelper::Push();
    kv::MousePointerHelper::Pop();
    EXPECT_EQ(overrideShape(), int(Qt::WaitCursor));
    kv::MousePointerHelper::Pop();
    EXPECT_EQ(overrideShape(), -1);
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
}

TEST(MousePointerHelperTest, PopOnEmptyStackAndSetDefault)
{
    kv::MousePointerHelper::Pop();
    EXPECT_EQ(kv::MousePointerHelper::depth(), 0);
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    {
        kv::MousePointerHelper::Scope busy;
        EXPECT_EQ(overrideShape(), int(Qt::WaitCursor));
        kv::MousePointerHelper::SetDefault();
        EXPECT_EQ(overrideShape(), -1);
        EXPECT_EQ(kv::MousePointerHelper::depth(), 1);
    }
    // The cross cursor set before the scope returns when the scope ends, even though SetDefault
    // ran inside it.
    EXPECT_EQ(overrideShape(), int(Qt::CrossCursor));
    kv::MousePointerHelper::SetDefault();
}

} // namespace
