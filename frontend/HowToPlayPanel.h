#pragma once
// The "How to play" panel of the title screen: a pager of cards, the first playing the how-to
// clip, the others the rules in a few lines, with previous and next buttons and a dot per card.

#include "engine/Element.h"

namespace tolvani {

class SwipeMenu;

// Builds the hidden panel "HowToPlayUI" under root and returns its pager. The clip starts the
// first time the panel is shown; closing the panel pauses it and opening it again resumes it.
SwipeMenu& BuildHowToPlayPanel(engine::Element& root);

}  // namespace tolvani
