// The common controls library, reached at run time: it is not among the
// libraries Windows 7 protects as known DLLs, so a static import would be
// resolved by the ordinary search, which begins in the program's folder.
// Loaded by name from the system folder, it is still the version 6 that
// the programs' manifests ask for. Each call does nothing (and answers
// null or 0) when the library or the function is missing.
#pragma once
#include <windows.h>
#include <commctrl.h>

namespace gui::comctl {

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST list);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

}  // namespace gui::comctl
