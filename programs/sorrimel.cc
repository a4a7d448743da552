// Sorrimel: VGS cards (.mem) to ePSXe / PSEmu Pro cards (.mcr).
#include "converter_window/converter_window.h"
#include "programs/build_settings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  using namespace card_ferry;
  static const ProgramArgs kSorrimelWindow{
      "Sorrimel",
      kSorrimel,
      "Virtual Game Station Memory Card:",
      "This tool converts memory cards from VGS to ePSXe / PSEmu Pro format.",
      kCreditLine,
      kHomePage,
      kHomePage,
      {4275, 1710,
       /*image1=*/{30, 15, 645, 660},
       /*label1=*/{705, 90, 3015, 240},
       /*txt_source=*/{690, 330, 3060, 300},
       /*btn_source=*/{3735, 315, 270, 315},
       /*btn_start=*/{2580, 735, 1635, 960},
       /*label3=*/{60, 780, 2490, 615},
       /*label2=*/{45, 1440, 1680, 195}},
      kVgsPicture,
      kEpsxePicture,
  };
  return RunConverterProgram(instance, kSorrimelWindow, show_command);
}
