// Marlune: bleem! cards (.mcd) to ePSXe / PSEmu Pro cards (.mcr).
#include "converter_window/converter_window.h"
#include "programs/build_settings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  using namespace card_ferry;
  static const ProgramArgs kMarluneWindow{
      "Marlune",
      kMarlune,
      "bleem! Memory Card:",
      "This tool converts memory cards from bleem! to ePSXe / PSEmu Pro format.",
      kCreditLine,
      kHomePage,
      kHomePage,
      {4320, 1755,
       /*image1=*/{75, 120, 555, 525},
       /*label1=*/{705, 90, 3015, 240},
       /*txt_source=*/{690, 330, 3060, 300},
       /*btn_source=*/{3735, 315, 270, 315},
       /*btn_start=*/{2640, 735, 1635, 960},
       /*label3=*/{60, 795, 2550, 615},
       /*label2=*/{45, 1440, 1680, 195}},
      kBleemPicture,
      kEpsxePicture,
  };
  return RunConverterProgram(instance, kMarluneWindow, show_command);
}
