#pragma once
// The modern look of the 2D overlay that the game states build for the 2001 look: the two
// "panels1" strips of a menu bar become a panel of left cap, middle and right cap cut from the
// pipeline's own panel texture (the second strip tinted red through amber to green along its
// length); the menu's text rows are centred, enlarged and recoloured over a dark panel with an
// accent underline and a marker at the highlighted row; the credit rows (kinds 8 to 10) are
// rescaled and recoloured, kind 8 underlined. Every operation works on the overlay's working
// copy of the quad list, never on the world's own.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "render/world/quad2d.h"

namespace vorn::remastered {

// The ramp colour (0xAARRGGBB, alpha 255) of a panel's second strip at p (0 left, 1 right,
// clamped) along the panel.
uint32_t panelRampColour(float p);

class OverlayRestyler {
public:
    // Called by the overlay drawing for each quad of the "panels1" texture (already given the
    // pipeline's panel texture), in list order: true when it was a strip and its slices went
    // into the list (the quad itself is then not added; a strip too narrow to show still
    // answers true), false when the quad is no strip and goes in unchanged.
    bool sliceOverlayPanel(const Quad2D& quad, std::vector<Quad2D>& list);
    // Called once per overlay drawing, after every quad is in the list: the menu text (kind 1).
    void restyleMenuPanel(std::vector<Quad2D>& list) const;
    // Called after restyleMenuPanel when the world's list holds quads of kind 8, 9 or 10.
    void restyleTextRows(std::vector<Quad2D>& list) const;

    // Where the last first strip went (-1 none) and its edges; kept across drawings.
    int stripPosition() const { return stripAt_; }

private:
    void emitSlices(const Quad2D& quad, bool second, float left, float leftU, std::vector<Quad2D>& out) const;

    int stripAt_ = -1;
    float stripLeft_ = 0, stripTop_ = 0, stripBottom_ = 0;
    // Scratch lists kept across drawings, so that a drawing allocates nothing once warm.
    mutable std::vector<Quad2D> slices_, text_, others_, added_;
    mutable std::vector<std::pair<long, size_t>> rows_;
};

} // namespace vorn::remastered
