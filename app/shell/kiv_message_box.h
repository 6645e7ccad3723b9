#pragma once
// The program's one message box and the accessors through which all code
// reaches the application, its main frame, the active document and view.

#include <QtCore/QString>

class CKiv2App;
class CMainFrame;
class CKiv2Doc;
class CKiv2View;

// Button sets, icons and default buttons of a box (the Windows values the
// callers are written with), and the answers.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONHAND = MB_ICONERROR;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr unsigned MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON1 = 0x0;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFMASK = 0xF00;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows text with the product name as caption over the active window,
// which stays disabled meanwhile. Without a timeout a box without icon
// takes one from its buttons (information for OK and OK/Cancel, question
// for Yes/No and Yes/No/Cancel). With a timeout (seconds) the type is kept
// as given and the default button counts down ("OK = 9") and is chosen at
// 0. Returns the chosen button's id; closing the box answers Cancel where
// there is one, else the only button (OK).
int KivMessageBox(const QString& text, unsigned type = MB_OK, int timeoutSeconds = 0);
// The icon rule alone: the type a box without timeout is shown with.
unsigned KivMessageBoxType(unsigned type);

// The one application object (null only before it is made or after it is gone).
CKiv2App* GetKiv2App();
// The application's main frame once it has a window, else a shown main
// frame window of this thread; null while it is being made and once it is
// destroyed.
CMainFrame* GetMainFrame();
// The main frame's active document and view; null without main frame.
CKiv2Doc* GetActiveDoc();
CKiv2View* GetActiveView();
