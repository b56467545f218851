// What the modules of the device-context layer share and nobody else sees.
#pragma once

#include "cgi.h"

#include <cmath>
#include <cstdint>

namespace cgi_detail {

// floor(v + 0.5) held within the 32-bit range; NaN gives 0.
inline int32_t RoundDown(double v) {
    // Inside the range floor is a truncation less one below zero: no call, few branches.
    const double s = v + 0.5;
    if (s >= -2147483648.0 && s < 2147483647.0) {
        const int64_t t = static_cast<int64_t>(s);
        return static_cast<int32_t>(static_cast<double>(t) > s ? t - 1 : t);
    }
    const double r = std::floor(s);
    if (std::isnan(r)) return 0;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

inline int32_t Saturate(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

inline int32_t OverLimit(int32_t v, int32_t limit) {
    return v > limit ? limit : v < -limit ? -limit : 0;
}

inline int32_t ClampTo(int32_t v, int32_t limit) {
    return v > limit ? limit : v < -limit ? -limit : v;
}

inline bool Outside(const POINT& p, int32_t limit) {
    return OverLimit(p.x, limit) != 0 || OverLimit(p.y, limit) != 0;
}

// One world point to device units, unclamped.
POINT ToDevice(const CgiContext* context, int32_t x, int32_t y);
// The device coordinate limit of the context: one GetDeviceCaps(TECHNOLOGY).
int32_t DeviceLimit(const CgiContext* context);
// CgiClipEdge and CgiClipPoints with the limit already known.
POINT ClipEdge(int32_t limit, int32_t ax, int32_t ay, int32_t px, int32_t py, int32_t ox, int32_t oy);
int ClipPoints(int32_t limit, const POINT* points, POINT* out, int count, int minimum);

} // namespace cgi_detail
