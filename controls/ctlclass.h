// Window-class registration of the library's controls. Each returns nonzero on success.
#pragma once

#include "win32/win32.h"

int TabCtlRegisterClass(HINSTANCE module);
void TabCtlUnregisterClass(HINSTANCE module);
// The pen the tab control draws its shadows with, while the class is registered.
HPEN TabCtlShadowPen();
// These four always use the resource library; the argument is not used.
ATOM MoreBtnRegisterClass(HINSTANCE module);
void MoreBtnUnregisterClass(HINSTANCE module);
ATOM UnitNumBoxRegisterClass(HINSTANCE module);
void UnitNumBoxUnregisterClass(HINSTANCE module);
ATOM SliderRegisterClass(HINSTANCE module);
void SliderUnregisterClass(HINSTANCE module);
int ScrollSliderRegisterClass(HINSTANCE module);
void ScrollSliderUnregisterClass(HINSTANCE module);
int CircleRegisterClass(HINSTANCE module);
void CircleUnregisterClass(HINSTANCE module);
// Accepts a class of that name already registered with the arcball's own procedure; a foreign
// one is a failure.
ATOM ArcballRegisterClass();
void ArcballUnregisterClass();

// The class procedures.
LRESULT CALLBACK TabCtlClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MoreBtnClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK UnitNumBoxClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK SliderClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ScrollSliderClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK CircleClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ArcballClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
