// What each visual quality draws of the HOME surface picture and the Vuzov
// Ozoz ridges: image scale, mist rows, sprays, strokes and mesh density.
#pragma once

namespace tembra::ui::dreamwave
{
// Pixels per logical pixel of the surface image: the mesh is drawn at double
// resolution up to quality 2, the Vuzov Ozoz always at 1.
constexpr int surfaceScale(bool vuzovOzozStyle, int visualQuality)
{
    return !vuzovOzozStyle && visualQuality <= 2 ? 2 : 1;
}

// The mist layer is drawn (and glows) when atmosphere bit 0 is on and live visuals are.
constexpr bool mistOn(int atmosphereBits, int visualQuality)
{
    return (atmosphereBits & 1) != 0 && visualQuality >= 1;
}

// Mesh rows that add mist strokes and bands: every fourth at quality 1, every second above.
constexpr bool meshMistRow(int row, int visualQuality)
{
    return (row & (visualQuality == 1 ? 3 : 1)) == 0;
}

// Mist rows that also get sprays.
constexpr bool meshSprayRow(int row, int visualQuality)
{
    return meshMistRow(row, visualQuality) && row % 3 == 0;
}

// Rows with the 6.5 px and 10.5 px strokes (mist on).
constexpr bool meshWideRow(int row, int visualQuality)
{
    return row % 5 == 0 && visualQuality <= 2;
}

// Columns between two ridge-mesh segments.
constexpr int ridgeMeshStep(int visualQuality)
{
    if (visualQuality == 1)
        return 12;
    return visualQuality >= 3 ? 4 : 2;
}

// A ridge row stroked as a key row (glow on): the first row and rows near a key depth.
constexpr bool keyRowStroke(int row, float fog, int visualQuality)
{
    return (row == 0 || fog > 0.35f) && !(row % 2 == 1 && visualQuality == 1);
}

// Key rows with sprays (quality 2 and above).
constexpr bool ridgeSprayRow(int row, int rows)
{
    return row < (3 * rows) / 4 && row % 4 == 0;
}
} // namespace tembra::ui::dreamwave
