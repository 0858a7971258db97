#pragma once

/** The rules of a reach: which cells are open, and which moves a unit takes. Apart from the
 *  reach itself, so that what only carries the rules needs none of it. */
struct TReachOptions {
    bool OpenSet = false; // set cells are the open ones
    bool Diagonal = false; // moves to the four diagonal neighbours too
    bool operator==(const TReachOptions &) const = default;
};
