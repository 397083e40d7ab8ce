# The Windows job's run of the program, as a learner runs it: started in its
# own folder with Mesa's software OpenGL beside it (the runners have no GPU),
# a screenshot, then its window asked to close as its close button does. It
# must end with 0 within 10 s, the OpenGL version its first line. Started in
# a folder without the shaders, it must print the file line. PowerShell runs
# only on Windows, so this one runs in the workflow alone.
# Usage: .ci/windows-run.ps1 -ProgramDir DIR -OutDir DIR
param(
    [Parameter(Mandatory = $true)][string]$ProgramDir,
    [Parameter(Mandatory = $true)][string]$OutDir
)
$ErrorActionPreference = 'Stop'
$env:GALLIUM_DRIVER = 'llvmpipe'
New-Item -ItemType Directory -Force $OutDir > $null
$OutDir = (Resolve-Path $OutDir).Path
$program = Join-Path (Resolve-Path $ProgramDir).Path 'Brimvale_Shaders.exe'
$log = Join-Path $OutDir 'run-windows.txt'

# Starts the program in $Folder; after $Seconds, runs $Meanwhile, asks the
# window to close and returns the exit status, with what it printed in
# $Folder\out.txt
function Invoke-Run([string]$Folder, [int]$Seconds, [scriptblock]$Meanwhile) {
    $p = Start-Process $program -WorkingDirectory $Folder -PassThru `
        -RedirectStandardOutput "$Folder\out.txt" -RedirectStandardError "$Folder\err.txt"
    $null = $p.Handle  # keeps the exit status readable
    Start-Sleep -Seconds $Seconds
    if ($p.HasExited) { throw "it ended by itself with $($p.ExitCode) before its window was asked to close" }
    & $Meanwhile
    $null = $p.CloseMainWindow()
    if (-not $p.WaitForExit(10000)) { $p.Kill(); throw "still running 10 s after its window was asked to close" }
    Get-Content "$Folder\out.txt", "$Folder\err.txt" | Tee-Object -Append $log
    return $p.ExitCode
}

"$program" | Tee-Object $log
$status = Invoke-Run (Split-Path $program) 8 {
    Add-Type -AssemblyName System.Windows.Forms, System.Drawing
    $screen = [System.Windows.Forms.Screen]::PrimaryScreen.Bounds
    $shot = New-Object System.Drawing.Bitmap $screen.Width, $screen.Height
    [System.Drawing.Graphics]::FromImage($shot).CopyFromScreen($screen.Location, [System.Drawing.Point]::Empty, $screen.Size)
    $shot.Save((Join-Path $OutDir 'screenshot-windows.png'))
}
"exit status after the close: $status" | Tee-Object -Append $log
if ($status -ne 0) { throw "exit status $status, not 0" }
$first = Get-Content (Join-Path (Split-Path $program) 'out.txt') -First 1
if (-not ($first -match '^\d+\.\d+')) { throw "the first line is not the OpenGL version: $first" }

# where there are no shaders: the file line, and still a window to close
$empty = Join-Path $OutDir 'no shaders here'
New-Item -ItemType Directory -Force $empty > $null
$status = Invoke-Run $empty 5 {}
if ($status -ne 0) { throw "exit status $status without the shaders, not 0" }
if (-not (Select-String -Path "$empty\out.txt" -SimpleMatch 'ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ')) { throw 'no file line' }
'passed: ran, closed with 0, the version line first; the file line without the shaders' | Tee-Object -Append $log
