// Quistor: ePSXe / PSEmu Pro cards (.mcr) to bleem! cards (.mcd).
#include "converter_window/converter_window.h"
#include "programs/build_settings.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show_command) {
  using namespace card_ferry;
  static const ProgramArgs kQuistorWindow{
      "Quistor",
      kQuistor,
      "Memory Card:",
      "This tool converts memory cards from ePSXe / PSEmu Pro to bleem! format.",
      kCreditLine,
      kHomePage,
      kHomePage,
      {4320, 2040,
       /*image1=*/{75, 120, 1530, 450},
       /*label1=*/{1695, 315, 2220, 240},
       /*txt_source=*/{60, 630, 3840, 300},
       /*btn_source=*/{3915, 630, 270, 315},
       /*btn_start=*/{2760, 1005, 1440, 960},
       /*label3=*/{75, 1065, 2550, 615},
       /*label2=*/{60, 1710, 1680, 195}},
      kEpsxePicture,
      kBleemPicture,
  };
  return RunConverterProgram(instance, kQuistorWindow, show_command);
}
