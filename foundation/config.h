// Product configuration: the configuration folder named in the registry, the main, printer and
// font INI files in it, typed settings, and context help through help-id tables.
#pragma once

#include "win32/wintypes.h"

int ConfigSetProduct(const char* name);
int ConfigSetVersion(const char* version);
// Finds the folder and the INI files; with `warn` the user is told what is missing.
int ConfigLocate(int warn);
int ConfigLoad();

int ConfigGetClippingForFills();
int ConfigGetBigPalette();
int ConfigGetFontRasterizer();
int ConfigGetTTFOptimization();
int ConfigGet3DLook();
int ConfigGetCPUForStretch();
int ConfigGetCPUForShrink();
int ConfigGetTempCleanup();

// Each copies into the buffer (cut to it, upper case) and returns the length.
int ConfigGetMainIni(char* output, int size);
int ConfigGetPrinterIni(char* output, int size);
int ConfigGetFontIni(char* output, int size);
int ConfigGetConfigDir(char* output, int size);
int ConfigGetCustomDir(char* output, int size);
int ConfigGetDataDir(char* output, int size);
int ConfigGetPixfolioDir(char* output, int size);
int ConfigGetProgramsDir(char* output, int size);
int ConfigGetFontsDir(char* output, int size);

int ConfigGetPSResidentFont(const char* key, char* output, int size);
int ConfigSetTempCleanup(int value);
int ConfigGetTempPath(int n, char* output, int size);
int ConfigSetTempPath(int n, const char* text);
int ConfigGetUserPalette(char* output, int size, const char* iniFile);
int ConfigSetUserPalette(const char* path, const char* iniFile);
int ConfigGetPaintArea(char* output, int size, const char* iniFile);
int ConfigGetRollupPaintArea(char* output, int size, const char* iniFile);

// Help-id tables: custom resources of type 4096, pairs of (control id, help id) ended by 0.
const DWORD* HelpLoadIdTable(HINSTANCE module, UINT tableId, HGLOBAL* resource);
int HelpOnHelpMessage(HINSTANCE module, const char* helpFile, WPARAM unused, const void* helpInfo,
                      UINT tableId);
int HelpOnContextMenu(HINSTANCE module, const char* helpFile, HWND window, LPARAM point, UINT tableId);
int HelpShowContext(const char* helpFile, HWND window, DWORD contextId);
int HelpGetFilePath(char* output, int size);

// Forgets everything located and cached (a new process starts this way; tests call it).
void ConfigReset();
