#pragma once

struct GLFWwindow;

// The hidden window whose GL 3.3 core context is current on the main thread
// for every test of a binary linked with gl_test_main.
GLFWwindow* testWindow();
