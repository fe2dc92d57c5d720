/*
 * Base fixture for the core tests. It resets Common's process-wide state before and after each
 * test, registers a FakeMetaData factory, and offers helpers that publish that double and read the
 * error chain. dialogs and clock are members, so each test gets its own scripted windows and
 * standing clock.
 */
#pragma once

#include <ErrorOf.h>

#include "CoreDoubles.h"

#include <Common.h>
#include <FakeClock.h>
#include <ObjectFactory.h>
#include <ScriptedDialogs.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kv::testing {

/// Fresh process-wide state, a metadata double under its ProgID, scripted windows and a
/// clock that stands still.
class CoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Common::resetForTests();
        metaData = std::make_shared<FakeMetaData>();
        // Registered but not published, so creating the metadata by this ProgID yields the same
        // double a test may later publish.
        ObjectFactory::registerClass(QStringLiteral("KV_SystemData.MetaData"),
                                     [this] { return metaData; });
    }
    void TearDown() override { Common::resetForTests(); }

    void publishMetaData() { Common::setServiceReference(QStringLiteral("MetaData"), metaData); }

    static Error errorOf(const std::function<void()>& fn) { return testing::errorOf(fn); }

    // Gives the Source of each record, in collection order.
    static QStringList sources()
    {
        QStringList list;
        for (const TErrorDescription& record : Common::ErrorRecords())
            list.append(record.Source);
        return list;
    }

    ScriptedDialogs dialogs;
    FakeClock clock;
    std::shared_ptr<FakeMetaData> metaData;
};

} // namespace kv::testing
