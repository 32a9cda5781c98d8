#pragma once

#include <chrono>

// When the next analysis runs, besides the update timer's 900 s.
namespace QVXFritzBoxAnalysisSchedule {

// After a failed run, after a box without an encoding, and after a run that
// described the box from boxInfo (so the box itself is asked right after start-up).
inline constexpr std::chrono::seconds afterFailure{15};

} // namespace QVXFritzBoxAnalysisSchedule
