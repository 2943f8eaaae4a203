// The two-person map's texts.
#pragma once

#include "app/l10n/l10n.h"
#include "app/map/gap.h"

namespace vora::map_text {

// These texts have no overview line.
inline constexpr Text kLead{"មនុស្សពីរនាក់ លើផែនទីតែមួយ។ ចម្ងាយត្រង់ ដើរ និងបើក។",
                            "Two people, one map. Straight across, on foot, and by road."};
inline constexpr Text kIAmIn{"ខ្ញុំនៅ", "I am in"};
inline constexpr Text kTheyAreIn{"គេនៅ", "They are in"};
inline constexpr Text kYou{"អ្នក", "You"};
// The three leg names are built from gap.h's word pairs, so the rows use exactly those words.
inline constexpr Text kCrow{kCrowWord.km, kCrowWord.en};
inline constexpr Text kWalk{kWalkWord.km, kWalkWord.en};
inline constexpr Text kDrive{kDriveWord.km, kDriveWord.en};
// showGap picks kLive when gap_.drive.routed is true, and kEstimates otherwise.
inline constexpr Text kLive{"ការដើរ និងការបើកមកពីផ្លូវផ្ទាល់។", "The walk and the drive are a live route."};
inline constexpr Text kEstimates{"ការដើរ និងការបើកជាការប៉ាន់។ ចម្ងាយត្រង់គឺចម្ងាយពិត។",
                                 "The walk and the drive are estimates. The straight line is exact."};
inline constexpr Text kCopyForThem{"ចម្លងឱ្យគេ", "Copy for them"};

}  // namespace vora::map_text
