@echo off
rem The Windows job's build through the Windows preset, as Visual Studio's
rem Open Folder and VS Code's CMake Tools build it: in the x86 developer
rem environment of the newest Visual Studio with the C++ tools, whichever
rem release that is (2022, 2026), with the CMake and Ninja it brings.
rem Usage: .ci\windows-preset-build.cmd [PRESET]   (windows-x86-release)
rem BRIMVALE_VSWHERE names another vswhere, as the tests' stand-in.
setlocal EnableExtensions DisableDelayedExpansion
set "preset=%~1"
if not defined preset set "preset=windows-x86-release"
if not defined BRIMVALE_VSWHERE set "BRIMVALE_VSWHERE=%ProgramFiles(x86)%\Microsoft Visual Studio\Installer\vswhere.exe"
set "vs="
for /f "usebackq delims=" %%i in (`call "%BRIMVALE_VSWHERE%" -latest -products * -requires Microsoft.VisualStudio.Component.VC.Tools.x86.x64 -property installationPath`) do set "vs=%%i"
if not defined vs (
  echo No Visual Studio with its C++ tools was found by vswhere
  exit /b 1
)
for %%v in ("%vs%") do echo Visual Studio: %%~v
call "%vs%\Common7\Tools\VsDevCmd.bat" -arch=x86 -host_arch=amd64 -no_logo
if errorlevel 1 exit /b 1
rem call, so that a cmake that is a batch file returns here too
call cmake --preset %preset%
if errorlevel 1 exit /b 1
call cmake --build --preset %preset%
if errorlevel 1 exit /b 1
exit /b 0
