// The end-to-end test driver: a console program that starts the four
// converters under Wine (or Windows) and uses them as a user would, through
// window messages and the file system only.
#include <gtest/gtest.h>
#include <objbase.h>

#include "tests/e2e/driver_test.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // The imaging component that decodes the reference pictures is COM.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  card_ferry::e2e::InstallFailureSceneListener();
  const int result = RUN_ALL_TESTS();
  CoUninitialize();
  return result;
}
