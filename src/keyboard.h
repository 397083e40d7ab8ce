#pragma once

struct GLFWwindow;

// True while P is held: the frame loop then draws outlines instead of fills.
extern bool wireframeHeld;

// Key handler for the window: Escape asks it to close, P held selects
// outline drawing. Scancode and modifiers play no part.
void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
