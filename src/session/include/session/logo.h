#pragma once
// The company logo as the plant stores it (TELVA_FIS.EMPRESA.LOGOTIPO): the bytes of a BMP file.

#include <QImage>
#include <memory>
#include <string>

namespace shipmap::session {

// A logo of at most this many pixels is decoded; a larger one (its header says so before any
// pixel is read) is no logo, so a damaged or absurd header cannot make every report allocate
// and embed hundreds of megabytes. A logo printed 60 mm wide at 600 dpi has about 1,400 × 700
// pixels.
inline constexpr long long kMaxLogoPixels = 4096LL * 4096LL;

// The picture in `bytes`, or nullptr when they are no BMP image, exceed kMaxLogoPixels or
// cannot be decoded whole. A palette image has a colour for every index it can hold.
std::unique_ptr<QImage> decode_logo(const std::string& bytes);

}  // namespace shipmap::session
