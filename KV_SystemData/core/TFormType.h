#pragma once

namespace kv {

/// The kind of a framework window, as the form refresher's events name it.
enum class TFormType { Edit = 0, List = 1 };

} // namespace kv
