/*
 * Implements the in-memory Outlook host. Items hold a subject, a Word editor body, sensitivity,
 * user properties, internet headers, attachments and recipients. Inspector and explorer windows
 * show them, and an Application composes, replies, forwards, sends, delivers and receives them.
 * Application keeps its windows in a list with the active window first, and keeps separate draft,
 * sent and inbox lists; items it creates point back to it, so Save can register drafts. Most
 * accessors first run a Check that throws when a failure flag is set, and every failure is raised
 * as a PlatformError through Fail.
 */
#include "office/outlook/outlook_host.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_replace.h"
#include "office/outlook/rfc5322.h"
#include "os/files.h"
#include "os/platform_error.h"

namespace office {
using os::SameTextIgnoreCase;
using os::Text;
using os::TextToUtf8;
}  // namespace office

namespace office::outlook {

bool IsAttachmentFileName(const Text& name) {
  // Rejects empty names, "." and "..", and any name that contains "/" or a NUL. The view is built
  // with an explicit length of 2 because the literal alone would end at the NUL. So "a\b.txt"
  // passes and "dir/a.txt" fails.
  if (name.empty() || name == u"." || name == u"..") return false;
  return name.find_first_of(std::u16string_view(u"/\0", 2)) == Text::npos;
}

namespace {

using os::Text;

[[noreturn]] void Fail(const std::string& what) { throw os::PlatformError(what); }

bool StartsWithIgnoreCase(const Text& s, const Text& prefix) {
  // The length check comes first, so substr never runs past the end; after that, only the first
  // prefix.size() characters are compared, in any case.
  return s.size() >= prefix.size() && SameTextIgnoreCase(std::u16string_view(s).substr(0, prefix.size()), prefix);
}

// A header name that can be written as a header line: printable ASCII without ":" or blank.
bool UsableHeaderName(const Text& name) {
  if (name.empty()) return false;
  for (char16_t c : name) {
    // Codes 0 to 32 cover the control characters and space, and codes above 126 cover DEL and all
    // non-ASCII; a colon would end the name inside a header line. So "X-Tag" passes and "X Tag"
    // fails.
    if (c < 33 || c > 126 || c == u':') return false;
  }
  return true;
}

bool SafeLeafName(const Text& name) { return IsAttachmentFileName(name); }

// The file name of a path: "/" is the only separator here ("a\b.txt" is one name).
Text LeafOf(const Text& path) {
  // With no "/" the whole path is the name. A path that ends in "/" gives an empty name, which
  // SafeLeafName then rejects.
  size_t p = path.rfind(u'/');
  return p == Text::npos ? path : path.substr(p + 1);
}

// The largest file added as an attachment.
constexpr uint64_t kMaxAttachmentFileBytes = uint64_t{256} << 20;

std::string ReadFileOrFail(const Text& path) {
  // Passes the 256 MiB limit and a message prefix that names the path, so a failed read reports
  // which file was meant.
  return os::ReadWholeFile(os::PathFromText(path), kMaxAttachmentFileBytes,
                       "Cannot add the attachment; the file " + TextToUtf8(path) + " cannot be read: ");
}

// Counter shared by every item in the process; each constructed item takes the current value and
// advances it, starting at 1.
int nextEntryId = 1;

std::string NowRfc5322() {
  // gmtime_r gives UTC, which is why the zone is written as a fixed +0000. The result, such as
  // "Thu, 01 Jan 1970 00:00:00 +0000", is 31 characters, well within the 64-byte buffer.
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

}  // namespace

// ------------------------------------------------------------------ Variant

Text Variant::ToText() const {
  // Bool gives "True" or "False", and both integer kinds give decimal digits from the shared i
  // field. Text comes back as it is, and Empty gives empty text. SetProperty relies on this to
  // store any header value as text.
  switch (kind) {
    case Kind::Empty: return Text();
    case Kind::Bool: return b ? u"True" : u"False";
    case Kind::I4:
    case Kind::Int: return os::Utf8ToText(std::to_string(i));
    case Kind::Text: return s;
  }
  return Text();
}

// ------------------------------------------------------------------ user properties

Text UserProperty::Value() const {
  // While failValue is set, both reading and writing throw, and the stored value stays as it was.
  if (failValue) Fail("The user property's value cannot be read.");
  return value_;
}

void UserProperty::SetValue(const Text& v) {
  if (failValue) Fail("The user property's value cannot be written.");
  value_ = v;
}

Variant UserProperty::InvokeGet(int dispId) const {
  // Only the flags dispatch identifier is known; any other identifier throws. With flagsAsText
  // set, flags of 3 come back as the text "3"; otherwise they come back as an I4 variant.
  if (dispId != kUserPropertyFlagsDispId) Fail("Unknown name (dispatch identifier " + std::to_string(dispId) + ").");
  if (failFlagsGet) Fail("The flags of the user property cannot be read.");
  if (flagsAsText) return Variant::FromText(os::Utf8ToText(std::to_string(flags_)));
  return Variant::FromI4(flags_);
}

void UserProperty::InvokePut(int dispId, const Variant& v) {
  if (dispId != kUserPropertyFlagsDispId) Fail("Unknown name (dispatch identifier " + std::to_string(dispId) + ").");
  if (failFlagsPut) Fail("The flags of the user property cannot be written.");
  // Only integer kinds are accepted, so a Bool, or even the text "3", is a type mismatch.
  if (v.kind != Variant::Kind::I4 && v.kind != Variant::Kind::Int) Fail("Type mismatch.");
  flags_ = v.i;
}

void UserProperties::Check() const {
  if (failAll) Fail("The user properties cannot be reached.");
}

std::shared_ptr<UserProperty> UserProperties::Add(const Text& name, int type, bool /*addToFolderFields*/,
                                                  int /*displayFormat*/) {
  Check();
  // Names compare without regard to case, so adding "Tag" when "TAG" exists returns the existing
  // property with its old type. A new property goes at the end and takes the next 1-based index.
  // The last two parameters are ignored.
  if (name.empty()) Fail("A user property needs a name.");
  for (auto& p : props_) {
    if (SameTextIgnoreCase(p->Name(), name)) return p;
  }
  props_.push_back(std::make_shared<UserProperty>(name, type));
  return props_.back();
}

std::shared_ptr<UserProperty> UserProperties::Find(const Text& name, bool /*custom*/) const {
  // The custom flag is ignored; the result is null when no name matches.
  Check();
  for (auto& p : props_) {
    if (SameTextIgnoreCase(p->Name(), name)) return p;
  }
  return nullptr;
}

int UserProperties::Count() const {
  Check();
  return static_cast<int>(props_.size());
}

std::shared_ptr<UserProperty> UserProperties::Item(int index) const {
  Check();
  // Indexes are 1-based: with three properties, 1 to 3 are valid, 0 or 4 throw, and index 1
  // returns element 0.
  if (index < 1 || index > static_cast<int>(props_.size())) Fail("Array index out of bounds.");
  return props_[static_cast<size_t>(index - 1)];
}

void UserProperties::Remove(int index) {
  Check();
  if (index < 1 || index > static_cast<int>(props_.size())) Fail("Array index out of bounds.");
  // Later properties move down by one, so each index above the removed one shrinks by one.
  props_.erase(props_.begin() + (index - 1));
}

// ------------------------------------------------------------------ headers and accessor

const Text* InternetHeaders::Find(const Text& name) const {
  // The first name that matches without regard to case wins. The returned pointer points into list
  // and stays usable only until list changes.
  for (auto& [n, v] : list) {
    if (SameTextIgnoreCase(n, name)) return &v;
  }
  return nullptr;
}

// An existing header keeps its position and its original spelling and gets only the new value; a
// new name is appended at the end.
void InternetHeaders::Set(const Text& name, const Text& value) {
  for (auto& [n, v] : list) {
    if (SameTextIgnoreCase(n, name)) {
      v = value;
      return;
    }
  }
  list.emplace_back(name, value);
}

Variant PropertyAccessor::GetProperty(const Text& schemaName) const {
  // An item's accessor answers internet header names (the header namespace prefix followed by the
  // name) and the TNEF flag. A recipient's accessor answers only the SMTP address. An unusable
  // header name, an absent header, an unset TNEF flag or any other name all throw the same
  // not-found message.
  if (failAll) Fail("The property accessor failed.");
  if (owner_ == Owner::Item) {
    if (StartsWithIgnoreCase(schemaName, kDaslInternetHeaders)) {
      Text name = schemaName.substr(kDaslInternetHeaders.size());
      if (!UsableHeaderName(name)) Fail("The property \"" + TextToUtf8(schemaName) + "\" is unknown or cannot be found.");
      const Text* v = headers_->Find(name);
      if (!v) Fail("The property \"" + TextToUtf8(schemaName) + "\" is unknown or cannot be found.");
      return Variant::FromText(*v);
    }
    if (SameTextIgnoreCase(schemaName, kDaslUseTnef)) {
      if (!useTnef_->has_value()) Fail("The property \"" + TextToUtf8(schemaName) + "\" is unknown or cannot be found.");
      return Variant::FromBool(**useTnef_);
    }
  } else if (SameTextIgnoreCase(schemaName, kDaslSmtpAddress)) {
    // smtp_ is the callback given at construction; for a recipient it throws until Resolve has
    // succeeded.
    return Variant::FromText(smtp_());
  }
  Fail("The property \"" + TextToUtf8(schemaName) + "\" is unknown or cannot be found.");
}

void PropertyAccessor::SetProperty(const Text& schemaName, const Variant& value) {
  if (failAll) Fail("The property accessor failed.");
  // A header value of any variant kind is stored in its ToText form, so the I4 value 7 is stored
  // as "7". The TNEF flag accepts a Bool or an integer, where any non-zero integer means true. A
  // recipient's accessor accepts no property at all, so every set on it reaches the final Fail.
  if (owner_ == Owner::Item) {
    if (StartsWithIgnoreCase(schemaName, kDaslInternetHeaders)) {
      Text name = schemaName.substr(kDaslInternetHeaders.size());
      if (!UsableHeaderName(name)) Fail("The property \"" + TextToUtf8(schemaName) + "\" cannot be set.");
      headers_->Set(name, value.ToText());
      return;
    }
    if (SameTextIgnoreCase(schemaName, kDaslUseTnef)) {
      if (failUseTnef) Fail("The property accessor failed.");
      switch (value.kind) {
        case Variant::Kind::Bool: *useTnef_ = value.b; return;
        case Variant::Kind::I4:
        case Variant::Kind::Int: *useTnef_ = value.i != 0; return;
        default: Fail("Type mismatch.");
      }
    }
  }
  Fail("The property \"" + TextToUtf8(schemaName) + "\" cannot be set.");
}

// ------------------------------------------------------------------ attachments

Attachment::Attachment(std::weak_ptr<OutlookItem> owner, Text fileName, Text displayName, int type, int position,
                       std::string content)
    : owner_(std::move(owner)),
      fileName_(std::move(fileName)),
      displayName_(std::move(displayName)),
      type_(type),
      position_(position),
      content_(std::move(content)) {}

void Attachment::CheckAlive() const {
  // An attachment is unusable once Delete has run or once its item is gone. owner_ is weak, so an
  // attachment that is still held does not keep its item alive.
  if (deleted_) Fail("The attachment has been deleted.");
  if (owner_.expired()) Fail("The attachment's item no longer exists.");
}

Text Attachment::FileName() const {
  CheckAlive();
  return fileName_;
}

Text Attachment::DisplayName() const {
  CheckAlive();
  return displayName_;
}

int Attachment::Index() const {
  // Unlike the other members, Index never throws: -1 means deleted, orphaned or no longer listed.
  // Otherwise it finds this object in the owner's list by identity. So when an earlier attachment
  // is deleted, an index of 3 becomes 2.
  if (deleted_) return -1;
  auto item = owner_.lock();
  if (!item) return -1;
  const auto& list = item->attachments_.list_;
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].get() == this) return static_cast<int>(i) + 1;
  }
  return -1;
}

void Attachment::SaveAsFile(const Text& path) const {
  CheckAlive();
  if (failSave) Fail("Cannot save the attachment.");
  // Replaced as a whole (a FIFO or a link in its place does not receive the content
  // half-way); a new file is the user's alone. Not flushed to disk, as Outlook does not
  // flush it either: the callers save work copies that they remove again at once, and two
  // flushes per attachment would be most of the time a send check takes.
  base::ReplaceOptions options;
  // Any failure inside ReplaceFile becomes a PlatformError whose message starts with the target
  // path.
  options.durable = false;
  os::AsPlatformError("Cannot save the attachment to " + TextToUtf8(path) + ": ",
                  [&] { base::ReplaceFile(os::PathFromText(path), content_, options); });
  // Reached only after the file has been written, since a failed write throws first.
  if (onSaved) onSaved(path);
}

void Attachment::Delete() {
  // CheckAlive has just confirmed that the item exists, so lock gives a live item, and the item's
  // own Check must also pass before anything changes.
  CheckAlive();
  auto item = owner_.lock();
  item->Check();
  auto& list = item->attachments_.list_;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == this) {
      // deleted_ is set before erase because erasing the list's shared_ptr may destroy this
      // object.
      deleted_ = true;
      list.erase(it);  // may release this object: nothing after
      return;
    }
  }
}

std::shared_ptr<Attachment> Attachments::Item(int index) const {
  owner_.Check();
  if (index < 1 || index > Count()) Fail("Array index out of bounds.");
  return list_[static_cast<size_t>(index - 1)];
}

std::shared_ptr<Attachment> Attachments::Add(const Text& source, int type, int position, const Text& displayName) {
  owner_.Check();
  if (failAdd) Fail("Cannot add the attachment.");
  // Only the part after the last "/" names the attachment. A source that ends in "/" gives an
  // empty leaf and fails before any file is read.
  Text leaf = LeafOf(source);
  if (!SafeLeafName(leaf)) Fail("Cannot add the attachment; \"" + TextToUtf8(leaf) + "\" is not a file name.");
  std::string content = ReadFileOrFail(source);
  // A display name that is a file name of the same kind (the same extension) names the
  // attachment: the source may be a work file whose name had to be shortened, as a display
  // name can be longer than a file's name may be.
  auto extension = [](const Text& n) {
    const size_t dot = n.rfind(u'.');
    return dot == Text::npos || dot == 0 ? Text() : os::UpperCase(n.substr(dot));
  };
  // Extensions compare in upper case, and a leading dot is no extension. Take the source
  // "/tmp/ab12.docx": the display name "Quarterly report.docx" becomes the file name, because both
  // extensions are ".DOCX". With the display name "Report", the file name stays "ab12.docx" and
  // the display name is "Report". With no display name, both names are the leaf.
  const Text name =
      !displayName.empty() && SafeLeafName(displayName) && extension(displayName) == extension(leaf) ? displayName : leaf;
  auto att = std::make_shared<Attachment>(owner_.weak_from_this(), name, displayName.empty() ? leaf : displayName,
                                          type, position, std::move(content));
  list_.push_back(att);
  // Raised after the attachment is in the list, so handlers that read the list find it there.
  owner_.AttachmentAdd.Raise(att);
  return att;
}

std::shared_ptr<Attachment> Attachments::AddContent(const Text& fileName, std::string content, bool raiseEvent) {
  owner_.Check();
  if (!SafeLeafName(fileName)) Fail("Cannot add the attachment; \"" + TextToUtf8(fileName) + "\" is not a file name.");
  // The content is already in memory and is stored by value at the next position, under one name
  // that serves as both file name and display name. Forward and Deliver pass raiseEvent false, so
  // copying attachments fires no AttachmentAdd.
  auto att = std::make_shared<Attachment>(owner_.weak_from_this(), fileName, fileName, olByValue,
                                          static_cast<int>(list_.size()) + 1, std::move(content));
  list_.push_back(att);
  if (raiseEvent) owner_.AttachmentAdd.Raise(att);
  return att;
}

// ------------------------------------------------------------------ recipients

bool AddressBook::Lookup(const Text& name, Text& smtp) const {
  // On a hit, the address is written to smtp and the result is true; on a miss, smtp is left
  // unchanged.
  for (auto& [n, a] : entries) {
    if (SameTextIgnoreCase(n, name)) {
      smtp = a;
      return true;
    }
  }
  return false;
}

Recipient::Recipient(std::shared_ptr<AddressBook> book, Text name, int type)
    : book_(std::move(book)),
      name_(std::move(name)),
      type_(type),
      accessor_(outlook::PropertyAccessor::Owner::Recipient, &noHeaders_, &noTnef_, [this] {
        if (!resolved_) Fail("The recipient \"" + TextToUtf8(name_) + "\" is not resolved.");
        return smtp_;
      }) {}

bool Recipient::Resolve() {
  size_t at = name_.find(u'@');
  bool plain = at != Text::npos && at > 0 && at + 1 < name_.size() && name_.find(u' ') == Text::npos &&
               name_.find(u'@', at + 1) == Text::npos;
  if (plain) {
    smtp_ = name_;
    resolved_ = true;
  } else if (book_ && book_->Lookup(name_, smtp_)) {
    resolved_ = true;
  }
  return resolved_;
}

std::shared_ptr<Recipient> Recipients::Item(int index) const {
  // Indexes are 1-based, as for attachments.
  if (index < 1 || index > Count()) Fail("Array index out of bounds.");
  return list_[static_cast<size_t>(index - 1)];
}

std::shared_ptr<Recipient> Recipients::Add(const Text& name, int type) {
  // Duplicate names are allowed. Add does not resolve; callers call Resolve when they need the
  // address.
  if (name.empty()) Fail("A recipient needs a name.");
  list_.push_back(std::make_shared<Recipient>(book_, name, type));
  return list_.back();
}

void Recipients::Remove(int index) {
  if (index < 1 || index > Count()) Fail("Array index out of bounds.");
  list_.erase(list_.begin() + (index - 1));
}

// ------------------------------------------------------------------ items

std::vector<ItemInterface> OutlookItem::InterfacesOfClass(int c) {
  // Maps an object class to the interfaces QueryInterface answers. Mail and appointment each
  // answer their own interface. Every meeting request, cancellation, response and forward
  // notification answers MeetingItem, and any other class answers nothing.
  switch (c) {
    case olMail: return {ItemInterface::MailItem};
    case olAppointment: return {ItemInterface::AppointmentItem};
    case olMeetingRequest:
    case olMeetingCancellation:
    case olMeetingResponseNegative:
    case olMeetingResponsePositive:
    case olMeetingResponseTentative:
    case olMeetingForwardNotification: return {ItemInterface::MeetingItem};
    default: return {};
  }
}

std::shared_ptr<OutlookItem> OutlookItem::Create(int objectClass, std::shared_ptr<AddressBook> book) {
  return Create(objectClass, InterfacesOfClass(objectClass), std::move(book));
}

std::shared_ptr<OutlookItem> OutlookItem::Create(int objectClass, std::vector<ItemInterface> answers,
                                                 std::shared_ptr<AddressBook> book) {
  // A null address book is replaced by an empty one, so Resolve always has a book to look in.
  if (!book) book = std::make_shared<AddressBook>();
  return std::shared_ptr<OutlookItem>(new OutlookItem(objectClass, std::move(answers), std::move(book)));
}

OutlookItem::OutlookItem(int objectClass, std::vector<ItemInterface> answers, std::shared_ptr<AddressBook> book)
    : class_(objectClass),
      answers_(std::move(answers)),
      document_(std::make_shared<WordEditorDocument>()),
      accessor_(PropertyAccessor::Owner::Item, &headers_, &useTnef_, nullptr),
      attachments_(*this),
      recipients_(std::move(book)) {
  char buf[32];
  // The entry ID is 16 upper-case hex digits: eight zeros, then the counter in eight digits. The
  // first item gets "0000000000000001" and the 255th gets "00000000000000FF".
  std::snprintf(buf, sizeof buf, "00000000%08X", nextEntryId++);
  entryId_ = os::Utf8ToText(buf);
}

void OutlookItem::Check() const {
  // The accessors below call this first (QueryInterface does not), so setting failAll makes them
  // throw.
  if (failAll) Fail("The item cannot be reached.");
}

int OutlookItem::Class() const {
  Check();
  return class_;
}

bool OutlookItem::QueryInterface(ItemInterface which) const {
  return std::find(answers_.begin(), answers_.end(), which) != answers_.end();
}

Text OutlookItem::Subject() const {
  Check();
  return subject_;
}

void OutlookItem::SetSubject(const Text& s) {
  Check();
  subject_ = s;
}

Text OutlookItem::Body() const {
  Check();
  // The text comes from the Word editor document, so text typed through the editor appears here.
  return document_->BodyText();
}

int OutlookItem::Sensitivity() const {
  Check();
  return sensitivity_;
}

void OutlookItem::SetSensitivity(int s) {
  Check();
  // The range is inclusive; a value outside it throws and leaves the old sensitivity in place.
  if (s < olNormal || s > olConfidential) Fail("The sensitivity value is out of range.");
  sensitivity_ = s;
}

UserProperties& OutlookItem::UserProperties() {
  Check();
  return userProperties_;
}

PropertyAccessor& OutlookItem::PropertyAccessor() {
  Check();
  return accessor_;
}

Attachments& OutlookItem::Attachments() {
  Check();
  return attachments_;
}

Recipients& OutlookItem::Recipients() {
  Check();
  return recipients_;
}

void OutlookItem::Save() {
  Check();
  // Every save is counted. An item owned by an application that is still a draft joins drafts_
  // only once, however often it is saved; an item with no application is only counted.
  ++saveCount_;
  if (app_ && state_ == ItemState::Draft) {
    auto& drafts = app_->drafts_;
    auto self = shared_from_this();
    if (std::find(drafts.begin(), drafts.end(), self) == drafts.end()) drafts.push_back(self);
  }
}

// ------------------------------------------------------------------ windows

Selection<Attachment>& OutlookWindow::AttachmentSelection() {
  if (closed_) Fail("The window has been closed.");
  return attachmentSelection_;
}

std::shared_ptr<OutlookItem> Inspector::CurrentItem() const {
  if (closed_) Fail("The window has been closed.");
  if (failCurrentItem) Fail("The current item cannot be reached.");
  return item_;
}

WordEditorDocument* Inspector::WordEditor() const {
  if (closed_) Fail("The window has been closed.");
  // Returns null unless the window is a Word mail window.
  if (!isWordMail) return nullptr;
  return &item_->Document();
}

Selection<OutlookItem>& Explorer::Selection() {
  if (closed_) Fail("The window has been closed.");
  return selection_;
}

// ------------------------------------------------------------------ application

Application::Application() = default;

std::shared_ptr<OutlookWindow> Application::ActiveWindow() const {
  if (failActiveWindow) Fail("The active window cannot be reached.");
  // The front of windows_ is the active window; the result is null when no window is open.
  return windows_.empty() ? nullptr : windows_.front();
}

std::shared_ptr<Inspector> Application::ActiveInspector() const {
  // windows_ runs from front to back, so the first inspector found is the one most recently
  // brought to front.
  for (auto& w : windows_) {
    if (auto i = std::dynamic_pointer_cast<Inspector>(w)) return i;
  }
  return nullptr;
}

std::shared_ptr<Explorer> Application::ActiveExplorer() const {
  for (auto& w : windows_) {
    if (auto e = std::dynamic_pointer_cast<Explorer>(w)) return e;
  }
  return nullptr;
}

void Application::BringToFront(std::shared_ptr<OutlookWindow> w) {
  // Any existing entry is removed first, so each window appears once; a window not yet listed is
  // simply added at the front.
  auto it = std::find(windows_.begin(), windows_.end(), w);
  if (it != windows_.end()) windows_.erase(it);
  windows_.insert(windows_.begin(), std::move(w));
}

std::shared_ptr<Explorer> Application::ShowExplorer() {
  // Only one explorer exists; it is created on first use and reused afterwards.
  if (!explorer_) explorer_ = std::make_shared<Explorer>();
  BringToFront(explorer_);
  return explorer_;
}

std::shared_ptr<OutlookItem> Application::NewOwnedItem(int objectClass) {
  auto item = OutlookItem::Create(objectClass, addressBook);
  item->app_ = this;
  return item;
}

std::shared_ptr<Inspector> Application::OpenWindow(const std::shared_ptr<OutlookItem>& item, bool compose) {
  // Compose windows get an unprotected document and read windows a read-only one. The inspector is
  // brought to front before InspectorActivate is raised, so handlers see it as the active window.
  item->document_->SetProtectionType(compose ? wdNoProtection : wdAllowOnlyReading);
  item->document_->exporter = exporter;
  auto insp = std::make_shared<Inspector>(item, compose);
  BringToFront(insp);
  InspectorActivate.Raise(*insp);
  return insp;
}

std::shared_ptr<Inspector> Application::NewItem(int objectClass) {
  return OpenWindow(NewOwnedItem(objectClass), true);
}

namespace {
Text Quote(const OutlookItem& original, const Text& from) {
  return u"\r\n\r\n-----Original Message-----\r\nFrom: " + from + u"\r\nSubject: " + original.Subject() +
         u"\r\n\r\n" + original.Body();
}
Text FromOf(const OutlookItem& item, const Application& app) {
  // A received item gives its sender as "Name <address>", or just the address when there is no
  // name. Any other state gives the user's own name and address.
  if (item.State() == ItemState::Received) {
    return item.senderName.empty() ? item.senderAddress : item.senderName + u" <" + item.senderAddress + u">";
  }
  return app.userName + u" <" + app.userAddress + u">";
}
}  // namespace

std::shared_ptr<Inspector> Application::Reply(const std::shared_ptr<OutlookItem>& original) {
  auto item = NewOwnedItem(olMail);
  // "RE: " is prefixed every time, even when the subject already has it. Only a received original
  // gives a To recipient (its sender), and attachments are not carried over.
  item->subject_ = u"RE: " + original->Subject();
  item->document_->SetBodyText(Quote(*original, FromOf(*original, *this)));
  Text to = original->State() == ItemState::Received ? original->senderAddress : Text();
  if (!to.empty()) item->recipients_.Add(to, olTo)->Resolve();
  return OpenWindow(item, true);
}

std::shared_ptr<Inspector> Application::Forward(const std::shared_ptr<OutlookItem>& original) {
  auto item = NewOwnedItem(olMail);
  item->subject_ = u"FW: " + original->Subject();
  item->document_->SetBodyText(Quote(*original, FromOf(*original, *this)));
  // Each attachment's name and content are copied without raising AttachmentAdd; recipients are
  // not copied.
  for (auto& a : original->Attachments().All()) item->attachments_.AddContent(a->FileName(), a->Content(), false);
  return OpenWindow(item, true);
}

std::shared_ptr<Inspector> Application::Open(const std::shared_ptr<OutlookItem>& item) {
  // An item that is already shown in an inspector is activated rather than opened twice. Otherwise
  // drafts open for composing, and sent or received items open read-only.
  for (auto& w : windows_) {
    auto i = std::dynamic_pointer_cast<Inspector>(w);
    if (i && i->item_ == item) {
      Activate(i);
      return i;
    }
  }
  return OpenWindow(item, item->State() == ItemState::Draft);
}

void Application::Select(std::vector<std::shared_ptr<OutlookItem>> items) {
  // Unlike ShowExplorer, a newly made explorer goes to the back of the window list, so selecting
  // does not change the active window. The whole selection is replaced before
  // ExplorerSelectionChange is raised.
  if (!explorer_) {
    explorer_ = std::make_shared<Explorer>();
    windows_.push_back(explorer_);
  }
  explorer_->selection_.items = std::move(items);
  ExplorerSelectionChange.Raise();
}

void Application::Activate(std::shared_ptr<OutlookWindow> window) {
  if (!window || window->closed_) Fail("The window has been closed.");
  BringToFront(window);
  // Only inspectors raise InspectorActivate.
  if (Inspector* i = window->AsInspector()) InspectorActivate.Raise(*i);
}

void Application::Close(std::shared_ptr<OutlookWindow> window, bool save) {
  // A null window, or one that is already closed, is ignored. With save set, only a compose
  // inspector saves its item. Clearing explorer_ means the next ShowExplorer or Select creates a
  // new explorer.
  if (!window || window->closed_) return;
  if (save) {
    if (Inspector* i = window->AsInspector(); i && i->Compose()) i->item_->Save();
  }
  auto it = std::find(windows_.begin(), windows_.end(), window);
  if (it != windows_.end()) windows_.erase(it);
  window->closed_ = true;
  if (window == explorer_) explorer_.reset();
}

void Application::SetSubject(Inspector& insp, const Text& subject) { insp.CurrentItem()->SetSubject(subject); }

void Application::TypeIntoBody(Inspector& insp, const Text& text) {
  WordSelection& sel = insp.CurrentItem()->Document().Windows(1).Selection();
  // Moving forward one story unit puts the insertion point at the end of the body, so the text is
  // appended there.
  sel.Move(wdStory, 1);
  sel.TypeText(text);
}

std::shared_ptr<Attachment> Application::AttachFile(Inspector& insp, const Text& path) {
  return insp.CurrentItem()->Attachments().Add(path);
}

std::shared_ptr<Recipient> Application::AddRecipient(Inspector& insp, const Text& name, int type) {
  auto r = insp.CurrentItem()->Recipients().Add(name, type);
  // The recipient is returned even when resolution fails; SendItem rejects it later.
  r->Resolve();
  return r;
}

void Application::SelectAttachments(OutlookWindow& window, const std::vector<int>& indexes) {
  std::shared_ptr<OutlookItem> item;
  if (Inspector* i = window.AsInspector()) {
    item = i->CurrentItem();
  } else if (Explorer* e = window.AsExplorer()) {
    // From an explorer, exactly one item must be selected. Each index goes through
    // Attachments::Item, so one bad index throws before the window's selection is replaced.
    if (e->Selection().Count() != 1) Fail("Select one item to select its attachments.");
    item = e->Selection().Item(1);
  }
  std::vector<std::shared_ptr<Attachment>> chosen;
  for (int index : indexes) chosen.push_back(item->Attachments().Item(index));
  window.AttachmentSelection().items = std::move(chosen);
}

Text Application::RibbonContextOf(OutlookWindow& window) {
  // The order of the tests matters. An appointment is reported as such whether it is read or
  // composed, any other read window is MailRead, and only a meeting item being composed gets
  // MeetingRequestSend.
  if (window.AsExplorer()) return u"Outlook.Explorer";
  Inspector* i = window.AsInspector();
  auto item = i->CurrentItem();
  if (item->QueryInterface(ItemInterface::AppointmentItem)) return u"Outlook.Appointment";
  if (!i->Compose()) return u"Outlook.MailRead";
  if (item->QueryInterface(ItemInterface::MeetingItem)) return u"Outlook.MeetingRequestSend";
  return u"Outlook.MailCompose";
}

bool Application::Send(Inspector& insp) {
  auto self = std::dynamic_pointer_cast<OutlookWindow>(insp.shared_from_this());
  // When another window is in front, the inspector is activated first, so InspectorActivate fires
  // for it before the send.
  if (!windows_.empty() && windows_.front() != self) Activate(self);
  return SendItem(insp.CurrentItem());
}

bool Application::SendItem(const std::shared_ptr<OutlookItem>& item) {
  if (item->State() != ItemState::Draft) Fail("This item has already been sent.");
  // Addresses are checked before anything else sees the send.
  if (!AddrSpec(userAddress))
    Fail("Cannot send: the own address \"" + TextToUtf8(userAddress) + "\" is no e-mail address.");
  // Every recipient must be resolved to a valid address spec. The first one that is not stops the
  // send before ItemSend is raised.
  Recipients& recipients = item->Recipients();
  for (int i = 1; i <= recipients.Count(); ++i) {
    const std::shared_ptr<Recipient> r = recipients.Item(i);
    if (!r->Resolved() || !AddrSpec(r->Address()))
      Fail("Cannot send: the recipient \"" + TextToUtf8(r->Name()) +
           "\" has no e-mail address (give an address, or a name the address book knows).");
  }
  bool cancel = false;
  // Handlers may set cancel. A cancelled send returns false and leaves the item a draft, with its
  // windows open.
  ItemSend.Raise(item, cancel);
  if (cancel) return false;
  MessageEnvelope env;
  env.fromName = userName;
  env.fromAddress = userAddress;
  // dateProvider, when set, fixes the Date header instead of the current time; the message ID is
  // derived from the item's entry ID.
  env.date = dateProvider ? dateProvider() : NowRfc5322();
  env.messageId = "sentravale." + TextToUtf8(item->EntryID()) + "@localhost";
  item->rendered_ = RenderRfc5322(*item, env);
  item->state_ = ItemState::Sent;
  item->document_->SetProtectionType(wdAllowOnlyReading);
  drafts_.erase(std::remove(drafts_.begin(), drafts_.end(), item), drafts_.end());
  sent_.push_back(item);
  // The matching inspectors are collected first because Close erases from windows_, which would
  // break a loop over that same list.
  std::vector<std::shared_ptr<OutlookWindow>> showing;
  for (auto& w : windows_) {
    auto i = std::dynamic_pointer_cast<Inspector>(w);
    if (i && i->item_ == item) showing.push_back(w);
  }
  for (auto& w : showing) Close(w);
  return true;
}

std::shared_ptr<OutlookItem> Application::Deliver(const std::shared_ptr<OutlookItem>& sent) {
  // Builds the received copy of a sent item, with the user as its sender, and puts it in the
  // inbox. The subject, paragraphs, headers, sensitivity, recipients and attachments carry over.
  if (sent->State() != ItemState::Sent) Fail("Only a sent item can be delivered.");
  auto item = NewOwnedItem(sent->class_);
  item->state_ = ItemState::Received;
  item->subject_ = sent->subject_;
  item->document_->SetContent(sent->document_->Paragraphs());
  item->headers_ = sent->headers_;
  item->sensitivity_ = sent->sensitivity_;
  item->senderName = userName;
  item->senderAddress = userAddress;
  for (auto& r : sent->recipients_.list_) item->recipients_.Add(r->Name(), r->Type())->Resolve();
  for (auto& a : sent->attachments_.All()) item->attachments_.AddContent(a->FileName(), a->Content(), false);
  // tnef is false only when the flag was set explicitly to false, and only then are user
  // properties left out; an unset flag counts as true.
  bool tnef = !(sent->useTnef_.has_value() && !*sent->useTnef_);
  if (tnef) {
    for (auto& p : sent->userProperties_.All()) item->userProperties_.Add(p->Name(), p->Type())->SetValue(p->Value());
  }
  item->document_->SetProtectionType(wdAllowOnlyReading);
  inbox_.push_back(item);
  return item;
}

std::shared_ptr<OutlookItem> Application::Receive(const Text& from, const Text& subject, const Text& body,
                                                  const std::vector<std::pair<Text, Text>>& headers) {
  // The sender gets an address but no name, so FromOf gives the bare address. Headers go through
  // Set, so when a name repeats, the last value wins.
  auto item = NewOwnedItem(olMail);
  item->state_ = ItemState::Received;
  item->subject_ = subject;
  item->document_->SetBodyText(body);
  item->document_->SetProtectionType(wdAllowOnlyReading);
  item->senderAddress = from;
  for (auto& [n, v] : headers) item->headers_.Set(n, v);
  inbox_.push_back(item);
  return item;
}

std::vector<Text> Application::Print(const std::shared_ptr<OutlookItem>& item) const {
  // Lists only the properties marked Printed, as "Name: Value" lines, in the properties' order.
  std::vector<Text> lines;
  for (auto& p : item->userProperties_.All()) {
    if (p->Printed()) lines.push_back(p->Name() + u": " + p->Value());
  }
  return lines;
}

}  // namespace office::outlook
