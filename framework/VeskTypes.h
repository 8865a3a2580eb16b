#pragma once
// Value types of the framework's interface: the Core Graphics geometry types
// are the platform's (global points, y up), a range of UTF-16 units, and the
// not-found index.
#include "platform/Geometry.h"

#include <QtGlobal>

using CGFloat = double;
using CGPoint = platform::Point;
using CGSize = platform::Size;
using CGRect = platform::Rect;

struct NSRange {
    quint64 location = 0;
    quint64 length = 0;
    bool operator==(const NSRange&) const = default;
};

inline constexpr quint64 NSNotFound = 0x7fffffffffffffffULL;
