#pragma once

namespace kv {

/// What a filter request asks the host of a list to do. The list itself sends
/// EEditFilterAction and EApplySavedFilterAction; hosts use the others.
enum EFilterAction {
    EEditFilterAction = 0,
    ECancelFilterAction = 1,
    EApplyFilterAction = 2,
    EApplySavedFilterAction = 3,
    EApplayAdminFilterAction = 4,
    EDeleteCurrentFilterAction = 5
};

} // namespace kv
