#pragma once

struct GLFWwindow;

// The hidden window of a test binary linked with gl_test_main: its GL 3.3
// core context is current on the main thread for every test, unless the
// binary is built without GL (BRIMVALE_TEST_WINDOW_WITHOUT_GL).
GLFWwindow* testWindow();
