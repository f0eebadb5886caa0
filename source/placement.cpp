#include "source/placement.h"

#include <algorithm>
#include <cmath>

PagePlacement PlacePage(double pageWidth, double pageHeight, const PageTarget& t, bool document) {
    PagePlacement p;
    const uint32_t n = std::max<uint32_t>(1, t.enlarge);
    p.frameWidth = t.frameWidth * n;
    p.frameHeight = t.frameHeight * n;
    const FitMode fit = t.fit != FitMode::Auto ? t.fit : document ? FitMode::Fit : FitMode::NoScale;
    // Page images printed as they are (Auto) are centred on the whole frame,
    // also on an N-up sheet, as they always have been.
    const bool asIs = t.fit == FitMode::Auto && !document;
    const uint32_t areaW = asIs ? t.frameWidth : t.areaWidth, areaH = asIs ? t.frameHeight : t.areaHeight;
    // Everything else is turned to the area's orientation.
    const bool mayTurn = t.autoRotate && !asIs;
    const bool pageLandscape = pageWidth > pageHeight, areaLandscape = areaW > areaH;
    double w = pageWidth, h = pageHeight;
    if (mayTurn && areaW != areaH && pageWidth != pageHeight && pageLandscape != areaLandscape) {
        p.rotation = PageRotation::Ccw90;
        std::swap(w, h);
    }
    double s = 1.0;
    if (fit == FitMode::Fit && w > 0 && h > 0) s = std::min(areaW / w, areaH / h);
    p.width = static_cast<uint32_t>(std::max(1.0, std::floor(w * s + 0.5)));
    p.height = static_cast<uint32_t>(std::max(1.0, std::floor(h * s + 0.5)));
    // Centred in the area; integer division truncating toward zero, so that an
    // image larger than the area loses half the difference on each side (the
    // odd pixel on the far side), as page images always have.
    p.left = (static_cast<int32_t>(areaW) - static_cast<int32_t>(p.width)) / 2 * static_cast<int32_t>(n);
    p.top = (static_cast<int32_t>(areaH) - static_cast<int32_t>(p.height)) / 2 * static_cast<int32_t>(n);
    p.width *= n;
    p.height *= n;
    p.scale = s * n;
    return p;
}
