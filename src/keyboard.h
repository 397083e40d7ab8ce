#pragma once

struct GLFWwindow;

// True while P is held: the frame loop then draws outlines instead of fills.
extern bool wireframeHeld;
