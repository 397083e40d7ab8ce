@echo off
rem Starts Brimvale_Shaders in this folder, where its shaders are. When it
rem cannot start, keeps this window open until a key is pressed and says what
rem is likely wrong and what to do; after a normal run it stays out of the way.
rem Delayed expansion off, whatever the registry or cmd /v:on says: with it
rem on, an exclamation mark in the folder's name would be taken out of it
setlocal EnableExtensions DisableDelayedExpansion
rem The folder's name is only ever used in quotes, and printed as a for
rem variable, which cmd does not parse again: an ampersand, a caret or a
rem bracket in it stays part of the name
set "folder=%~dp0"
set status=1
rem pushd, unlike cd, also enters a network folder (\\server\share), through a
rem drive letter of its own while this runs; this file is there once it did
pushd "%folder%" 2>nul
if not exist "%~nx0" goto noFolder
if not exist Brimvale_Shaders.exe goto noProgram
Brimvale_Shaders.exe
set status=%errorlevel%
if "%status%"=="0" goto end
echo.
if "%status%"=="-1" goto noContext
rem 0xC0000135 and 0xC000007B, as Windows reports them
if "%status%"=="-1073741515" goto noDll
if "%status%"=="-1073741701" goto wrongDll
goto crashed

:noContext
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
goto keepOpen

:noDll
echo Brimvale_Shaders could not start (status 0xC0000135): Windows did not find
echo a DLL it needs, and named it in a message box of its own.
echo - glfw3.dll: when the zip held one, it must be in this folder beside
echo   Brimvale_Shaders.exe. Extract the whole zip again (right-click it,
echo   Extract All...) and start the program from the folder that makes.
echo - VCRUNTIME140.dll, MSVCP140.dll: a build made with Visual Studio needs
echo   Microsoft's Visual C++ Redistributable for x86 (vc_redist.x86.exe, from
echo   Microsoft's download pages). Install it, then start this again.
goto keepOpen

:wrongDll
echo Brimvale_Shaders could not start (status 0xC000007B): a DLL beside it or on
echo the PATH is of the wrong kind, most often a 64-bit glfw3.dll for this 32-bit
echo program. Extract the whole zip again, so that its own glfw3.dll is here.
goto keepOpen

:noProgram
for %%f in ("%cd%") do echo Brimvale_Shaders.exe is not in this folder: %%~f
echo When a file is started from inside a zip, Windows unpacks that file alone.
echo Extract the whole zip first (right-click it, Extract All...), then start
echo "Start Brimvale_Shaders.cmd" in the folder that makes.
goto keepOpen

:noFolder
for %%f in ("%folder%") do echo This folder cannot be entered to start the program from it: %%~f
echo Copy the whole folder to your own disk (your Documents, say) and start
echo "Start Brimvale_Shaders.cmd" from there.
goto keepOpen

:crashed
call :hex %status%
echo Brimvale_Shaders ended with status 0x%hex% (%status%), which is not one of
echo its own: it crashed. 0xC0000005 means that it read or wrote memory it must
echo not, often inside the graphics driver; install the newest driver from the
echo maker of your GPU. Report it with this status and the text above.
goto keepOpen

:keepOpen
echo.
pause
rem exit /b, never exit: a console that called this goes on
:end
popd 2>nul
exit /b %status%

rem hex gets the 32-bit number %1 as eight hexadecimal digits
:hex
set hex=
set /a number=%1
for /l %%i in (1,1,8) do call :hexDigit
goto :eof
:hexDigit
set /a "digit=number&15, number>>=4"
if %digit%==10 set digit=A
if %digit%==11 set digit=B
if %digit%==12 set digit=C
if %digit%==13 set digit=D
if %digit%==14 set digit=E
if %digit%==15 set digit=F
set hex=%digit%%hex%
goto :eof
