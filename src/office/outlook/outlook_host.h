#pragma once
// The in-memory Outlook host: the parts of Outlook's object model that the add-in, its tests
// and the host program use, and the actions a person takes (new mail, reply, open, select,
// type, attach, send, deliver, print).
//
// Items carry an object class (Class) and, kept apart from it, the interfaces they answer to
// (QueryInterface): a mail (43) answers as _MailItem, an appointment (26) as
// _AppointmentItem, the meeting classes (53-57, 181) as _MeetingItem, other classes as none;
// a test may build an item with any combination. Every item's body is a Word story
// (WordEditorDocument); Body gives it with CR LF line ends, and the window's WordEditor is
// the same story (editable in a compose window, read-only otherwise).
//
// Windows (inspectors and the explorer) are kept in z-order; the active window is the front
// one, ActiveInspector the front-most inspector and ActiveExplorer the front-most explorer.
// Collections count from 1. Failing calls throw PlatformError, as a failing COM call would;
// the test hooks named fail* make a call fail on purpose.
// An item's attachments and property accessor point into the item that holds them. An item
// keeps a pointer to the application that made it (Save files a draft there): the
// application must outlive every use of its items.
//
//   outlook::Application app;
//   auto insp = app.NewMail();                       // raises InspectorActivate
//   insp->CurrentItem()->UserProperties().Add(u"X", outlook::olText, false, 0)->SetValue(u"v");
//   app.Send(*insp);                                 // raises ItemSend; sent unless cancelled
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "office/outlook/event.h"
#include "os/platform_error.h"
#include "os/text.h"
#include "office/outlook/word_editor.h"

namespace office {
using os::Text;
}  // namespace office

namespace office::outlook {

// Object classes (OlObjectClass).
constexpr int olAppointment = 26;
constexpr int olContact = 40;
constexpr int olMail = 43;
constexpr int olNote = 44;
constexpr int olPost = 45;
constexpr int olTask = 48;
constexpr int olMeetingRequest = 53;
constexpr int olMeetingCancellation = 54;
constexpr int olMeetingResponseNegative = 55;
constexpr int olMeetingResponsePositive = 56;
constexpr int olMeetingResponseTentative = 57;
constexpr int olMeetingForwardNotification = 181;

constexpr int olText = 1;          // OlUserPropertyType
constexpr int olByValue = 1;       // OlAttachmentType
constexpr int olOriginator = 0, olTo = 1, olCC = 2, olBCC = 3;
constexpr int olNormal = 0, olPersonal = 1, olPrivate = 2, olConfidential = 3;

// The flags property of a user property, reached by late binding, and its print bit.
constexpr int kUserPropertyFlagsDispId = 107;
constexpr int32_t kUserPropertyPrintFlag = 4;

// DASL names of the properties the host knows.
inline const Text kDaslInternetHeaders = u"http://schemas.microsoft.com/mapi/string/{00020386-0000-0000-C000-000000000046}/";
inline const Text kDaslUseTnef = u"http://schemas.microsoft.com/mapi/id/{00062008-0000-0000-C000-000000000046}/8582000B";
inline const Text kDaslSmtpAddress = u"http://schemas.microsoft.com/mapi/proptag/0x39FE001E";

enum class ItemInterface { MailItem, AppointmentItem, MeetingItem };

// The value of a late-bound call or a MAPI property.
struct Variant {
  enum class Kind { Empty, Bool, I4, Int, Text };
  Kind kind = Kind::Empty;
  bool b = false;
  int32_t i = 0;
  os::Text s;

  static Variant FromBool(bool v) { Variant x; x.kind = Kind::Bool; x.b = v; return x; }
  static Variant FromI4(int32_t v) { Variant x; x.kind = Kind::I4; x.i = v; return x; }
  static Variant FromInt(int32_t v) { Variant x; x.kind = Kind::Int; x.i = v; return x; }
  static Variant FromText(os::Text v) { Variant x; x.kind = Kind::Text; x.s = std::move(v); return x; }
  // The value as text ("True"/"False" for Booleans, decimal for integers, "" for empty).
  os::Text ToText() const;
};

class Application;
class OutlookItem;

class UserProperty {
 public:
  UserProperty(os::Text name, int type) : name_(std::move(name)), type_(type) {}
  const os::Text& Name() const { return name_; }
  int Type() const { return type_; }
  os::Text Value() const;
  void SetValue(const os::Text& v);

  // Late-bound property get and put by dispatch identifier: 107 is the flags value (I4).
  Variant InvokeGet(int dispId) const;
  void InvokePut(int dispId, const Variant& v);
  int32_t Flags() const { return flags_; }
  bool Printed() const { return (flags_ & kUserPropertyPrintFlag) != 0; }

  // Test hooks.
  bool failFlagsGet = false;
  bool failFlagsPut = false;
  bool flagsAsText = false;  // the get answers a text instead of an integer
  bool failValue = false;

 private:
  os::Text name_;
  int type_;
  os::Text value_;
  int32_t flags_ = kUserPropertyPrintFlag;  // new properties print with the item
};

class UserProperties {
 public:
  // Adds a user property, or answers the existing one of that name (ignoring case).
  std::shared_ptr<UserProperty> Add(const os::Text& name, int type, bool addToFolderFields = false,
                                    int displayFormat = 0);
  // The property of that name (ignoring case), or nullptr.
  std::shared_ptr<UserProperty> Find(const os::Text& name, bool custom = true) const;
  int Count() const;
  std::shared_ptr<UserProperty> Item(int index) const;  // from 1
  void Remove(int index);                               // from 1; later ones move up
  const std::vector<std::shared_ptr<UserProperty>>& All() const { return props_; }

  bool failAll = false;  // test hook: every call fails

 private:
  void Check() const;
  std::vector<std::shared_ptr<UserProperty>> props_;
};

// Internet headers of an item: names kept as written, matched ignoring case, in the order
// they were first set.
struct InternetHeaders {
  std::vector<std::pair<os::Text, os::Text>> list;
  const os::Text* Find(const os::Text& name) const;
  void Set(const os::Text& name, const os::Text& value);
};

class PropertyAccessor {
 public:
  enum class Owner { Item, Recipient };
  PropertyAccessor(Owner owner, InternetHeaders* headers, std::optional<bool>* useTnef,
                   std::function<os::Text()> smtpAddress)
      : owner_(owner), headers_(headers), useTnef_(useTnef), smtp_(std::move(smtpAddress)) {}

  // Internet headers (item), the TNEF switch (item) and PR_SMTP_ADDRESS (recipient). A name
  // the owner does not know, an empty or unusable header name, a header the item lacks and
  // an unresolved recipient's address fail.
  Variant GetProperty(const os::Text& schemaName) const;
  void SetProperty(const os::Text& schemaName, const Variant& value);

  bool failAll = false;  // test hook
  bool failUseTnef = false;  // test hook: only the TNEF switch cannot be written

 private:
  Owner owner_;
  InternetHeaders* headers_;
  std::optional<bool>* useTnef_;
  std::function<os::Text()> smtp_;
};

// A name an attachment's file can have: not empty, not "." or "..", no "/" or NUL (every
// other character can stand in a file name here, "\\" included).
bool IsAttachmentFileName(const os::Text& name);

class Attachment {
 public:
  Attachment(std::weak_ptr<OutlookItem> owner, os::Text fileName, os::Text displayName, int type,
             int position, std::string content);
  os::Text FileName() const;
  os::Text DisplayName() const;
  int Type() const { return type_; }
  int Position() const { return position_; }
  // Its place in the item's attachments (from 1).
  int Index() const;
  const std::string& Content() const { return content_; }
  // Writes the content to a file (replacing it; not flushed to disk).
  void SaveAsFile(const os::Text& path) const;
  // Removes it from its item; the attachments behind it move up.
  void Delete();
  bool Deleted() const { return deleted_; }

  bool failSave = false;  // test hook
  // Test hook: runs with the path once SaveAsFile has written the content there; what it
  // throws, SaveAsFile throws.
  std::function<void(const os::Text& path)> onSaved;

 private:
  friend class Attachments;
  void CheckAlive() const;
  std::weak_ptr<OutlookItem> owner_;
  os::Text fileName_, displayName_;
  int type_, position_;
  std::string content_;
  bool deleted_ = false;
};

class Attachments {
 public:
  explicit Attachments(OutlookItem& owner) : owner_(owner) {}
  int Count() const { return static_cast<int>(list_.size()); }
  std::shared_ptr<Attachment> Item(int index) const;  // from 1
  // Attaches a copy of the file's content as it is now; the file name is the display name
  // when that is a file name with the source's extension, else the source's leaf. Raises the item's AttachmentAdd event
  // before answering.
  std::shared_ptr<Attachment> Add(const os::Text& source, int type = olByValue, int position = 0,
                                  const os::Text& displayName = os::Text());
  // Attaches bytes under a file name (received mails, tests).
  std::shared_ptr<Attachment> AddContent(const os::Text& fileName, std::string content,
                                         bool raiseEvent = true);
  const std::vector<std::shared_ptr<Attachment>>& All() const { return list_; }

  bool failAdd = false;  // test hook

 private:
  friend class Attachment;
  OutlookItem& owner_;
  std::vector<std::shared_ptr<Attachment>> list_;
};

class AddressBook {
 public:
  // Display names that resolve to an SMTP address (besides plain addresses).
  std::map<os::Text, os::Text> entries;
  bool Lookup(const os::Text& name, os::Text& smtp) const;
};

class Recipient {
 public:
  Recipient(std::shared_ptr<AddressBook> book, os::Text name, int type);
  Recipient(const Recipient&) = delete;
  Recipient& operator=(const Recipient&) = delete;
  const os::Text& Name() const { return name_; }
  int Type() const { return type_; }
  bool Resolved() const { return resolved_; }
  // Resolves the name against the address book (a plain address resolves to itself).
  bool Resolve();
  os::Text Address() const { return smtp_; }
  outlook::PropertyAccessor& PropertyAccessor() { return accessor_; }

 private:
  std::shared_ptr<AddressBook> book_;
  os::Text name_;
  int type_;
  bool resolved_ = false;
  os::Text smtp_;
  InternetHeaders noHeaders_;
  std::optional<bool> noTnef_;
  outlook::PropertyAccessor accessor_;
};

class Recipients {
 public:
  explicit Recipients(std::shared_ptr<AddressBook> book) : book_(std::move(book)) {}
  int Count() const { return static_cast<int>(list_.size()); }
  std::shared_ptr<Recipient> Item(int index) const;  // from 1
  std::shared_ptr<Recipient> Add(const os::Text& name, int type = olTo);
  void Remove(int index);

 private:
  friend class Application;
  std::shared_ptr<AddressBook> book_;
  std::vector<std::shared_ptr<Recipient>> list_;
};

enum class ItemState { Draft, Sent, Received };

class OutlookItem : public std::enable_shared_from_this<OutlookItem> {
 public:
  // An item of a class, answering the interfaces its class has.
  static std::shared_ptr<OutlookItem> Create(int objectClass, std::shared_ptr<AddressBook> book = nullptr);
  // An item answering exactly the given interfaces.
  static std::shared_ptr<OutlookItem> Create(int objectClass, std::vector<ItemInterface> answers,
                                             std::shared_ptr<AddressBook> book = nullptr);
  static std::vector<ItemInterface> InterfacesOfClass(int objectClass);

  int Class() const;
  bool QueryInterface(ItemInterface which) const;
  const os::Text& EntryID() const { return entryId_; }

  os::Text Subject() const;
  void SetSubject(const os::Text& s);
  // The body, CR LF line ends (the Word story without its final mark).
  os::Text Body() const;
  int Sensitivity() const;
  void SetSensitivity(int s);
  class UserProperties& UserProperties();
  class PropertyAccessor& PropertyAccessor();
  class Attachments& Attachments();
  class Recipients& Recipients();
  // Saves the item (a draft goes to the Drafts folder of its application).
  void Save();
  int SaveCount() const { return saveCount_; }

  // The body's Word story (the inspector's WordEditor).
  WordEditorDocument& Document() { return *document_; }
  const InternetHeaders& Headers() const { return headers_; }
  const std::optional<bool>& UseTnef() const { return useTnef_; }
  ItemState State() const { return state_; }
  os::Text senderName, senderAddress;  // of a received item
  // The message as it left (RFC 5322), once sent.
  const std::string& RenderedMessage() const { return rendered_; }

  // The mail item's AttachmentAdd event (raised inside Attachments.Add).
  Event<std::shared_ptr<Attachment>> AttachmentAdd;

  bool failAll = false;  // test hook: every member call fails

 private:
  friend class Application;
  friend class Attachments;
  friend class Attachment;
  OutlookItem(int objectClass, std::vector<ItemInterface> answers, std::shared_ptr<AddressBook> book);
  void Check() const;

  int class_;
  std::vector<ItemInterface> answers_;
  os::Text entryId_;
  os::Text subject_;
  int sensitivity_ = olNormal;
  std::shared_ptr<WordEditorDocument> document_;
  class UserProperties userProperties_;
  InternetHeaders headers_;
  std::optional<bool> useTnef_;
  class PropertyAccessor accessor_;
  class Attachments attachments_;
  class Recipients recipients_;
  int saveCount_ = 0;
  ItemState state_ = ItemState::Draft;
  std::string rendered_;
  Application* app_ = nullptr;
};

// A list of items or attachments as a selection gives it (from 1).
template <class T>
class Selection {
 public:
  int Count() const;
  std::shared_ptr<T> Item(int index) const;
  std::vector<std::shared_ptr<T>> items;
  bool fail = false;  // test hook
};

class Inspector;
class Explorer;

class OutlookWindow : public std::enable_shared_from_this<OutlookWindow> {
 public:
  virtual ~OutlookWindow() = default;
  // The window as an inspector or an explorer (nullptr when it is not one).
  virtual Inspector* AsInspector() { return nullptr; }
  virtual Explorer* AsExplorer() { return nullptr; }
  bool Closed() const { return closed_; }
  Selection<Attachment>& AttachmentSelection();

 protected:
  friend class Application;
  bool closed_ = false;
  Selection<Attachment> attachmentSelection_;
};

class Inspector : public OutlookWindow {
 public:
  Inspector(std::shared_ptr<OutlookItem> item, bool compose) : item_(std::move(item)), compose_(compose) {}
  Inspector* AsInspector() override { return this; }
  std::shared_ptr<OutlookItem> CurrentItem() const;
  // The body's Word document, or nullptr when the window has no Word editor.
  WordEditorDocument* WordEditor() const;
  bool IsWordMail() const { return isWordMail; }
  bool Compose() const { return compose_; }

  bool isWordMail = true;   // test hook: a window without Word editing
  bool failCurrentItem = false;

 private:
  friend class Application;
  std::shared_ptr<OutlookItem> item_;
  bool compose_;
};

class Explorer : public OutlookWindow {
 public:
  Explorer* AsExplorer() override { return this; }
  // The items selected in the list.
  outlook::Selection<OutlookItem>& Selection();

 private:
  friend class Application;
  outlook::Selection<OutlookItem> selection_;
};

class Application {
 public:
  Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The own account.
  os::Text userName = u"Sentravale User";
  os::Text userAddress = u"user@example.org";
  std::shared_ptr<AddressBook> addressBook = std::make_shared<AddressBook>();
  // What the Word editors of the windows opened from now on export with
  // (WordEditorDocument::ExportAsFixedFormat); none: exporting fails.
  pdf::IFixedFormatExporter* exporter = nullptr;
  // The Date header of sent messages (RFC 5322 form); the default is the current time.
  std::function<std::string()> dateProvider;

  // Windows in z-order, front first.
  std::shared_ptr<OutlookWindow> ActiveWindow() const;
  std::shared_ptr<Inspector> ActiveInspector() const;
  std::shared_ptr<Explorer> ActiveExplorer() const;
  const std::vector<std::shared_ptr<OutlookWindow>>& Windows() const { return windows_; }

  // Folders.
  std::vector<std::shared_ptr<OutlookItem>>& Inbox() { return inbox_; }
  std::vector<std::shared_ptr<OutlookItem>>& Drafts() { return drafts_; }
  std::vector<std::shared_ptr<OutlookItem>>& SentItems() { return sent_; }

  // Application events.
  Event<std::shared_ptr<OutlookItem>, bool&> ItemSend;
  Event<> ExplorerSelectionChange;
  Event<Inspector&> InspectorActivate;

  // ---- What a person does.
  // Shows the explorer (one per application) and brings it to the front.
  std::shared_ptr<Explorer> ShowExplorer();
  // Opens a compose window on a new item of a class (a mail by default) and activates it.
  std::shared_ptr<Inspector> NewItem(int objectClass = olMail);
  std::shared_ptr<Inspector> NewMail() { return NewItem(olMail); }
  // Reply and forward: "RE: " / "FW: " + subject, the original quoted below an empty line;
  // a reply is addressed to the sender, a forward carries the attachments.
  std::shared_ptr<Inspector> Reply(const std::shared_ptr<OutlookItem>& original);
  std::shared_ptr<Inspector> Forward(const std::shared_ptr<OutlookItem>& original);
  // Opens an item: a draft in a compose window, anything else in a reading window.
  std::shared_ptr<Inspector> Open(const std::shared_ptr<OutlookItem>& item);
  // Selects items in the explorer (showing it when needed; it does not come to the front)
  // and raises ExplorerSelectionChange.
  void Select(std::vector<std::shared_ptr<OutlookItem>> items);
  // Brings a window to the front; an inspector raises InspectorActivate. The window is taken
  // by value: callers may pass an element of Windows(), which these calls reorder or shrink.
  void Activate(std::shared_ptr<OutlookWindow> window);
  // Closes a window (saving a compose item first when asked).
  void Close(std::shared_ptr<OutlookWindow> window, bool save = false);
  void SetSubject(Inspector& insp, const os::Text& subject);
  // Types at the end of the body (before the final mark).
  void TypeIntoBody(Inspector& insp, const os::Text& text);
  std::shared_ptr<Attachment> AttachFile(Inspector& insp, const os::Text& path);
  std::shared_ptr<Recipient> AddRecipient(Inspector& insp, const os::Text& name, int type = olTo);
  // Selects attachments (by index, from 1) in a window's attachment well.
  void SelectAttachments(OutlookWindow& window, const std::vector<int>& indexes);
  // Send from a compose window (a person presses its Send button, which brings the window
  // to the front first): raises ItemSend; unless cancelled the item is rendered as an
  // RFC 5322 message, moved to Sent Items and its window closed. Answers whether it went.
  bool Send(Inspector& insp);
  // Send from code (no window involved).
  bool SendItem(const std::shared_ptr<OutlookItem>& item);
  // Delivers a sent item to the Inbox as a received mail: its Internet headers, body and
  // attachments (and, when it left with TNEF, its user properties).
  std::shared_ptr<OutlookItem> Deliver(const std::shared_ptr<OutlookItem>& sent);
  // A received mail put straight into the Inbox (tests, the host program).
  std::shared_ptr<OutlookItem> Receive(const os::Text& from, const os::Text& subject,
                                       const os::Text& body,
                                       const std::vector<std::pair<os::Text, os::Text>>& headers = {});
  // Printing an item: "Name: Value" of every user property whose print bit is set.
  std::vector<os::Text> Print(const std::shared_ptr<OutlookItem>& item) const;

  // The ribbon context of a window: "Outlook.MailCompose", "Outlook.MeetingRequestSend",
  // "Outlook.MailRead", "Outlook.Appointment" or "Outlook.Explorer".
  static os::Text RibbonContextOf(OutlookWindow& window);

  // Test hooks.
  bool failActiveWindow = false;

 private:
  friend class OutlookItem;
  void BringToFront(std::shared_ptr<OutlookWindow> w);
  std::shared_ptr<Inspector> OpenWindow(const std::shared_ptr<OutlookItem>& item, bool compose);
  std::shared_ptr<OutlookItem> NewOwnedItem(int objectClass);

  std::vector<std::shared_ptr<OutlookWindow>> windows_;
  std::shared_ptr<Explorer> explorer_;
  std::vector<std::shared_ptr<OutlookItem>> inbox_, drafts_, sent_;
};

template <class T>
int Selection<T>::Count() const {
  if (fail) throw os::PlatformError("The selection cannot be read.");
  return static_cast<int>(items.size());
}

template <class T>
std::shared_ptr<T> Selection<T>::Item(int index) const {
  if (fail) throw os::PlatformError("The selection cannot be read.");
  if (index < 1 || index > static_cast<int>(items.size())) throw os::PlatformError("Array index out of bounds.");
  return items[static_cast<size_t>(index - 1)];
}

}  // namespace office::outlook
