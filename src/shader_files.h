#pragma once
// The two shader files the program reads from its working directory, the
// vertex stage first. Named here alone: the build copies these files, and
// its scripts and tests take the names from here.
constexpr const char* vertexShaderFile = "Brimvale_Shaders_shader.vs";
constexpr const char* fragmentShaderFile = "Brimvale_Shaders_shader.fs";
