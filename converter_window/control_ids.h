// Control identifiers of the converter window's children. Test drivers find
// the controls by these, as GetDlgItem does.
#ifndef CONVERTER_WINDOW_CONTROL_IDS_H_
#define CONVERTER_WINDOW_CONTROL_IDS_H_

namespace card_ferry {

enum ControlId : int {
  kTxtSource = 101,
  kBtnSource = 102,
  kBtnStart = 103,
  kLabel1 = 104,
  kLabel2 = 105,
  kLabel3 = 106,
  kImage1 = 107,
};

}  // namespace card_ferry

#endif  // CONVERTER_WINDOW_CONTROL_IDS_H_
