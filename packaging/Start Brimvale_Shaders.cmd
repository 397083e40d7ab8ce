@echo off
rem Starts Brimvale_Shaders in this folder, where its shaders are. When it
rem cannot start (exit status -1), keeps this window open and says why that
rem may be; otherwise it stays out of the way.
setlocal
cd /d "%~dp0"
Brimvale_Shaders.exe
set status=%errorlevel%
if not "%status%"=="-1" exit /b %status%
echo.
echo Brimvale_Shaders could not start (exit status -1): it got no window with
echo an OpenGL 3.3 core context. What is likely wrong:
echo - The graphics driver does not offer OpenGL 3.3 core: an old GPU, or the
echo   basic driver Windows installed by itself. Install the newest driver from
echo   the maker of your GPU (Intel, AMD or NVIDIA).
echo - A virtual machine without 3D acceleration: turn it on in the machine's
echo   display settings (VirtualBox: Enable 3D Acceleration; VMware: Accelerate
echo   3D graphics) and install its guest additions or tools.
echo - Remote Desktop: over it, many drivers offer no OpenGL 3.3. Start the
echo   program at the PC itself.
echo To see what the driver offers, use a tool such as OpenGL Extensions Viewer
echo or GPU-Z: the OpenGL version it shows must be 3.3 or more.
echo.
pause
exit /b %status%
