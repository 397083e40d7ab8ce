#include "keyboard.h"

bool wireframeHeld = false;
