// Tandrik: ePSXe / PSEmu Pro cards (.mcr) to VGS cards (.mem).
#include "converter_window/converter_window.h"
#include "programs/build_settings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  using namespace card_ferry;
  static const ProgramArgs kTandrikWindow{
      "Tandrik",
      kTandrik,
      "Memory Card:",
      "This tool converts memory cards from ePSXe / PSEmu Pro to VGS format.",
      kCreditLine,
      kHomePage,
      kTandrikPage,  // Tandrik opens a page of its own, not the one in its tooltip
      {4110, 1875,
       /*image1=*/{30, 15, 1530, 450},
       /*label1=*/{1560, 210, 2085, 255},
       /*txt_source=*/{45, 495, 3675, 300},
       /*btn_source=*/{3735, 480, 270, 315},
       /*btn_start=*/{2700, 885, 1335, 930},
       /*label3=*/{60, 900, 2355, 630},
       /*label2=*/{45, 1590, 1680, 195}},
      kEpsxePicture,
      kVgsPicture,
  };
  return RunConverterProgram(instance, kTandrikWindow, show_command);
}
