// pixwright's application and main frame: built as clipwright's, started by the album host with
// its command line, whose third number is the ConversionMask of the Convert to commands.
#pragma once

#include "editorapp.h"
#include "mainframe.h"

class CRIPApp : public CEditorApp {
  public:
    CRIPApp();
    // The kinds the Convert to commands may produce (bits of RipConversionBits).
    int ConversionMask() const { return m_host.thirdNumber; }
    // Always 1: every part of pixwright behaves as under the album host.
    int m_hosted = 1;

  protected:
    BOOL StartWithResources() override;
    CSingleDocTemplate* NewDocTemplate(bool standAlone) override;
};

// The application object as pixwright's, or none.
CRIPApp* RipApp();

class CRIPFrame : public CMainFrame {
    DECLARE_DYNCREATE(CRIPFrame)
  public:
    CRIPFrame();
};
