// The Convert command as the user meets it: where it sends them without a
// source, the wrong-format message, the Save dialog, the replace prompt, and
// the file it writes, byte for byte.
#include <algorithm>

#include "converter_window/control_ids.h"
#include "tests/e2e/driver_test.h"

namespace card_ferry::e2e {
namespace {

using namespace std::string_literals;

constexpr std::size_t kCardSize = 128 * 1024;

std::vector<std::string> Narrowed(const std::vector<std::wstring>& texts) {
  std::vector<std::string> narrowed;
  for (const std::wstring& text : texts) narrowed.push_back(Narrow(text));
  return narrowed;
}

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
  std::sort(names.begin(), names.end());
  return names;
}

class ProgramConvertTest : public ProgramTest<const ProgramInfo*> {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
    source_ = folder().Path(L"card" + program().source_extension);
    target_ = folder().Path(L"converted" + program().target_extension);
    ASSERT_TRUE(WriteFileBytes(source_, SourceFileFor(program(), card_)));
  }

  // Types the source, presses Convert and gives the Save dialog.
  HWND OpenSaveDialog() {
    TypeSource(source_);
    HWND dialog = PressConvert();
    EXPECT_NE(dialog, nullptr) << "no Save dialog";
    if (dialog != nullptr) {
      EXPECT_EQ(Narrow(TextOf(dialog)), Narrow(program().save_title));
    }
    return dialog;
  }

  // Chooses an existing target in the Save dialog and gives the prompt that
  // asks whether to replace it.
  HWND ChooseExistingTarget(HWND dialog, const std::wstring& path) {
    TypeFileNameAndPressOk(dialog, path);
    HWND prompt = WaitForCloseOrPrompt(dialog);
    EXPECT_NE(prompt, nullptr) << "no prompt before replacing " << Narrow(path);
    if (prompt != nullptr) {
      EXPECT_NE(GetDlgItem(prompt, IDYES), nullptr);
      EXPECT_NE(GetDlgItem(prompt, IDNO), nullptr);
    }
    return prompt;
  }

  const CardImage card_ = CardBytes(kCardSize);
  std::wstring source_;
  std::wstring target_;
};

TEST_P(ProgramConvertTest, TypingTheSourceAndEnterRunsConvert) {
  TypeText(Control(kTxtSource), source_);
  ASSERT_TRUE(WaitUntil([&] { return SourceText() == source_; }))
      << "the text box shows \"" << Narrow(SourceText()) << "\"";
  PressEnter(Control(kTxtSource));
  HWND dialog = WaitForOwnedDialog(window());
  ASSERT_NE(dialog, nullptr) << "Enter did not press Convert";
  EXPECT_EQ(Narrow(TextOf(dialog)), Narrow(program().save_title));
  EXPECT_TRUE(PressCancel(dialog));
}

TEST_P(ProgramConvertTest, PickingASourceInTheOpenDialogOnlyFillsTheTextBox) {
  HWND dialog = PressConvert();  // with an empty text box
  ASSERT_NE(dialog, nullptr);
  ASSERT_EQ(Narrow(TextOf(dialog)), Narrow(kOpenTitle));
  TypeFileNameAndPressOk(dialog, source_);
  ASSERT_TRUE(WaitUntilClosed(dialog));
  EXPECT_TRUE(ShowsNothing()) << "the user presses Convert again; nothing else opens";
  EXPECT_EQ(Narrow(SourceText()), Narrow(source_));
  EXPECT_EQ(folder().Entries(), std::vector<std::wstring>{LastComponent(source_)});
}

TEST_P(ProgramConvertTest, LargerExistingTargetIsReplacedCompletelyAfterYes) {
  ASSERT_TRUE(WriteFileBytes(target_, CardImage(kCardSize + 70000, 0xEE)));
  HWND dialog = OpenSaveDialog();
  ASSERT_NE(dialog, nullptr);
  HWND prompt = ChooseExistingTarget(dialog, target_);
  ASSERT_NE(prompt, nullptr);
  ASSERT_NO_FATAL_FAILURE(Answer(prompt, IDYES));
  ASSERT_TRUE(WaitUntilClosed(dialog));
  EXPECT_TRUE(WaitUntilFileHolds(target_, TargetFileFor(program(), card_)))
      << "the target holds " << ReadFileBytes(target_).value_or(CardImage()).size() << " bytes";
  EXPECT_TRUE(ShowsNothing());
  EXPECT_EQ(folder().Entries(), Sorted({LastComponent(source_), LastComponent(target_)}));
  EXPECT_EQ(ReadFileBytes(source_), SourceFileFor(program(), card_));
}

TEST_P(ProgramConvertTest, AnsweringNoLeavesTheTargetAsItWas) {
  const CardImage old_target(kCardSize + 70000, 0xEE);
  ASSERT_TRUE(WriteFileBytes(target_, old_target));
  HWND dialog = OpenSaveDialog();
  ASSERT_NE(dialog, nullptr);
  HWND prompt = ChooseExistingTarget(dialog, target_);
  ASSERT_NE(prompt, nullptr);
  ASSERT_NO_FATAL_FAILURE(Answer(prompt, IDNO));
  EXPECT_TRUE(IsWindowVisible(dialog)) << "No returns to the Save dialog";
  ASSERT_TRUE(PressCancel(dialog));
  EXPECT_TRUE(ShowsNothing());
  EXPECT_EQ(ReadFileBytes(target_), old_target);
  EXPECT_EQ(folder().Entries(), Sorted({LastComponent(source_), LastComponent(target_)}));
}

TEST_P(ProgramConvertTest, CancellingTheSaveDialogWritesAndShowsNothing) {
  HWND dialog = OpenSaveDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(PressCancel(dialog));
  EXPECT_TRUE(ShowsNothing());
  EXPECT_EQ(folder().Entries(), std::vector<std::wstring>{LastComponent(source_)});
  EXPECT_EQ(ReadFileBytes(source_), SourceFileFor(program(), card_));
  EXPECT_EQ(Narrow(SourceText()), Narrow(source_));
}

TEST_P(ProgramConvertTest, TheSourceItselfCanBeTheTarget) {
  HWND dialog = OpenSaveDialog();
  ASSERT_NE(dialog, nullptr);
  HWND prompt = ChooseExistingTarget(dialog, source_);
  ASSERT_NE(prompt, nullptr);
  ASSERT_NO_FATAL_FAILURE(Answer(prompt, IDYES));
  ASSERT_TRUE(WaitUntilClosed(dialog));
  EXPECT_TRUE(WaitUntilFileHolds(source_, TargetFileFor(program(), card_)));
  EXPECT_TRUE(ShowsNothing());
  EXPECT_EQ(folder().Entries(), std::vector<std::wstring>{LastComponent(source_)});
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramConvertTest, ::testing::ValuesIn(AllPrograms()),
                         RowName());

// Convert without a usable source: the Open dialog, and nothing written.
enum class NoSource { kEmptyTextBox, kMissingFile, kZeroLengthFile };

struct NoSourceCase : ProgramRow {
  NoSource kind;
};

class ConvertWithoutSourceTest : public ProgramTest<NoSourceCase> {};

TEST_P(ConvertWithoutSourceTest, ShowsTheOpenDialogAndWritesNothing) {
  const std::wstring source = folder().Path(L"card" + program().source_extension);
  switch (GetParam().kind) {
    case NoSource::kEmptyTextBox:
      break;
    case NoSource::kMissingFile:
      TypeSource(source);
      break;
    case NoSource::kZeroLengthFile:
      ASSERT_TRUE(WriteFileBytes(source, CardImage()));
      TypeSource(source);
      break;
  }
  const std::vector<std::wstring> before = folder().Entries();
  HWND dialog = PressConvert();
  ASSERT_NE(dialog, nullptr) << "no dialog";
  EXPECT_EQ(Narrow(TextOf(dialog)), Narrow(kOpenTitle));
  ASSERT_TRUE(PressCancel(dialog));
  EXPECT_TRUE(ShowsNothing());
  EXPECT_EQ(folder().Entries(), before);
  EXPECT_EQ(Narrow(SourceText()), "") << "the cancelled Open dialog empties the text box";
}

std::vector<NoSourceCase> NoSourceCases() {
  std::vector<NoSourceCase> cases;
  for (const ProgramInfo* p : AllPrograms()) {
    cases.push_back({{"EmptyTextBox", p}, NoSource::kEmptyTextBox});
    cases.push_back({{"MissingFile", p}, NoSource::kMissingFile});
    cases.push_back({{"ZeroLengthFile", p}, NoSource::kZeroLengthFile});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvertWithoutSourceTest, ::testing::ValuesIn(NoSourceCases()),
                         RowName());

// Sources the program must refuse with the wrong-format message.
struct WrongFormatCase : ProgramRow {
  CardImage source;
};

class WrongFormatTest : public ProgramTest<WrongFormatCase> {};

TEST_P(WrongFormatTest, ShowsTheMessageAndWritesNothing) {
  const std::wstring source = folder().Path(L"card" + program().source_extension);
  ASSERT_TRUE(WriteFileBytes(source, GetParam().source));
  TypeSource(source);
  HWND box = PressConvert();
  ASSERT_NE(box, nullptr) << "nothing shown";
  HWND message = ExpectMessage(kWrongFormat);
  ASSERT_EQ(message, box);
  ASSERT_NO_FATAL_FAILURE(Dismiss(message));
  EXPECT_TRUE(ShowsNothing()) << "no Save dialog after the message";
  EXPECT_EQ(folder().Entries(), std::vector<std::wstring>{LastComponent(source)});
  EXPECT_EQ(ReadFileBytes(source), GetParam().source);
  EXPECT_EQ(Narrow(SourceText()), Narrow(source)) << "the text box keeps its text";
}

CardImage WithByte(CardImage bytes, std::size_t offset, std::uint8_t value) {
  bytes[offset] = value;
  return bytes;
}

std::vector<WrongFormatCase> WrongFormatCases() {
  const CardImage card = CardBytes(kCardSize);
  const CardImage header = DocumentedVgsHeader();
  const CardImage vgs = Concat(header, card);
  return {
      {{"LowerCaseSignature", &Marlune()}, WithByte(WithByte(card, 0, 'm'), 1, 'c')},
      {{"OneByte", &Marlune()}, TextBytes("M")},
      {{"MixedCaseSignature", &Quistor()}, WithByte(card, 1, 'c')},
      {{"SignatureNotAtTheStart", &Quistor()}, Concat(TextBytes("xx"), card)},
      {{"HeaderDiffersAt0x20", &Sorrimel()}, WithByte(vgs, 0x20, 1)},
      {{"HeaderValue1At0x10", &Sorrimel()}, WithByte(WithByte(vgs, 0x10, 1), 0x11, 0)},
      {{"SixtyThreeHeaderBytes", &Sorrimel()}, CardImage(header.begin(), header.end() - 1)},
      {{"PlainCardWithoutHeader", &Sorrimel()}, card},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongFormatTest, ::testing::ValuesIn(WrongFormatCases()),
                         RowName());

// Conversions through the real Save dialog, byte for byte.
struct ConversionCase : ProgramRow {
  std::wstring source_name;
  CardImage source;
  std::wstring target_name;  // as typed into the Save dialog
  CardImage target;
};

class ConversionTest : public ProgramTest<ConversionCase> {};

TEST_P(ConversionTest, WritesExactlyTheConvertedCard) {
  const ConversionCase& c = GetParam();
  const std::wstring source = folder().Path(c.source_name);
  const std::wstring target = folder().Path(c.target_name);
  ASSERT_TRUE(WriteFileBytes(source, c.source));
  TypeSource(source);
  HWND dialog = PressConvert();
  ASSERT_NE(dialog, nullptr) << "no Save dialog";
  EXPECT_EQ(Narrow(TextOf(dialog)), Narrow(program().save_title));
  EXPECT_EQ(Narrowed(ComboBoxItems(GetDlgItem(dialog, kFileTypeList))),
            Narrowed(program().save_types));
  ASSERT_NO_FATAL_FAILURE(SaveAsNewFile(dialog, target));
  EXPECT_TRUE(WaitUntilFileHolds(target, c.target))
      << "the target holds "
      << (ReadFileBytes(target) ? std::to_string(ReadFileBytes(target)->size()) + " bytes"
                                : std::string("nothing"));
  EXPECT_TRUE(ShowsNothing()) << "a conversion ends without a word";
  EXPECT_EQ(folder().Entries(), Sorted({c.source_name, c.target_name}))
      << "nothing but the target is left beside the source";
  EXPECT_EQ(ReadFileBytes(source), c.source);
  EXPECT_EQ(Narrow(SourceText()), Narrow(source));
}

std::vector<ConversionCase> ConversionCases() {
  const CardImage card = CardBytes(kCardSize);
  const CardImage header = DocumentedVgsHeader();
  const CardImage not_a_card = TextBytes("not a memory card at all\r\n\0\xff"s);
  return {
      {{"Card", &Marlune()}, L"card.mcd", card, L"card.mcr", card},
      {{"NameWithoutExtensionStaysAsTyped", &Marlune()}, L"card.mcd", card, L"converted", card},
      {{"Card", &Quistor()}, L"card.mcr", card, L"card.mcd", card},
      {{"OddLength", &Quistor()}, L"short.mcr", CardBytes(1001), L"short.mcd", CardBytes(1001)},
      {{"Card", &Sorrimel()}, L"card.mem", Concat(header, card), L"card.mcr", card},
      {{"HeaderAloneGivesAnEmptyFile", &Sorrimel()},
       L"blank.mem",
       header,
       L"blank.mcr",
       CardImage()},
      {{"Card", &Tandrik()}, L"card.mcr", card, L"card.mem", Concat(header, card)},
      {{"AnyFileAtAll", &Tandrik()},
       L"notes.txt",
       not_a_card,
       L"notes.mem",
       Concat(header, not_a_card)},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, ConversionTest, ::testing::ValuesIn(ConversionCases()), RowName());

// The name the Save dialog proposes, and for a derived name its folder.
struct ProposedNameCase : ProgramRow {
  std::wstring source_name;
  std::wstring proposed;  // what the name box shows
};

class ProposedNameTest : public ProgramTest<ProposedNameCase> {};

TEST_P(ProposedNameTest, SaveDialogProposesTheName) {
  const ProposedNameCase& c = GetParam();
  const std::wstring source = folder().Path(c.source_name);
  ASSERT_TRUE(WriteFileBytes(source, SourceFileFor(program(), CardBytes(4096))));
  TypeSource(source);
  HWND dialog = PressConvert();
  ASSERT_NE(dialog, nullptr) << "no Save dialog";
  EXPECT_EQ(Narrow(TextOf(GetDlgItem(dialog, kFileNameBox))), Narrow(c.proposed))
      << "the name box holds the proposed name and nothing else";
  if (program().fixed_save_name.empty()) {
    // A proposed path: the dialog shows its name and opens its folder.
    EXPECT_EQ(Narrow(TextOf(GetDlgItem(dialog, kFolderList))),
              Narrow(LastComponent(folder().path())));
  }
  ASSERT_TRUE(PressCancel(dialog));
  EXPECT_TRUE(ShowsNothing());
  EXPECT_EQ(folder().Entries(), std::vector<std::wstring>{c.source_name});
}

std::vector<ProposedNameCase> ProposedNameCases() {
  return {
      {{"FixedName", &Marlune()}, L"GAME.MCD", L"epsxe000.mcr"},
      {{"FixedName", &Sorrimel()}, L"card1.Mem", L"epsxe000.mcr"},
      {{"ExtensionReplacedInLowerCase", &Quistor()}, L"CARD1.MCR", L"CARD1.mcd"},
      {{"OtherExtensionKept", &Quistor()}, L"card.mcd", L"card.mcd.mcd"},
      {{"ExtensionReplaced", &Tandrik()}, L"Game.MCR", L"Game.mem"},
      {{"NoExtension", &Tandrik()}, L"game", L"game.mem"},
      {{"LongerExtensionKept", &Tandrik()}, L"game.mcrx", L"game.mcrx.mem"},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, ProposedNameTest, ::testing::ValuesIn(ProposedNameCases()),
                         RowName());

}  // namespace
}  // namespace card_ferry::e2e
