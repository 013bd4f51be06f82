// Shared base types of the label, invoice and receipt layers: the plain
// exception classes, the base component, the log event, the owning object
// list with its sorted flag and binary search, and the HTTP header list.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

// The plain exception of the system: one message text. The label and device
// layers raise it directly; the invoice and receipt layers raise descendants.
class Exception : public std::exception {
public:
  explicit Exception(QString message);

  const QString& Message() const noexcept { return FMessage; }
  // The message as UTF-8, for code that only knows std::exception.
  const char* what() const noexcept override { return FUtf8.constData(); }

private:
  QString FMessage;
  QByteArray FUtf8;
};

// A text that is not a valid number, hexadecimal byte or date.
class EConvertError : public Exception {
public:
  using Exception::Exception;
};

// An index outside a list: "List index out of bounds (N)".
class EListError : public Exception {
public:
  using Exception::Exception;
};

// Base of the invoice and receipt layers' exceptions; never raised itself.
class EVelException : public Exception {
public:
  using Exception::Exception;
};

// Base of the label printer, invoice and receipt components. The owner (the
// QObject parent) frees the component with itself; the name is the object
// name. `AboutVel` only exists for the designer and carries no behaviour.
enum class TVelAboutInfo { VelAbout };

class TVelComponent : public QObject {
  Q_OBJECT
public:
  explicit TVelComponent(QObject* AOwner = nullptr);

  TVelAboutInfo AboutVel() const { return TVelAboutInfo::VelAbout; }
};

// Log event of the label and invoice components. The component sets
// `Tratado` to false, calls the handler, and writes the line to its own log
// only when the handler left `Tratado` false.
using TVelGravarLog = std::function<void(const QString& ALogLine, bool& Tratado)>;

// Raises EListError "List index out of bounds (Index)".
[[noreturn]] void RaiseListIndexError(int Index);

// A list of object pointers that may own its items. An owning list frees an
// item when it is deleted from the list, replaced through SetItem, or when the
// list is cleared or destroyed; Extract takes an item out without freeing it.
// The list also remembers whether it was sorted since its last change, so that
// FindObject can refuse a binary search on an unsorted list.
template <typename T>
class TVelObjectList {
public:
  // Compares two items: must return -1, 0 or 1 (any other value counts as
  // "equal" in FindObject).
  using TComparer = std::function<int(const T* Left, const T* Right)>;

  explicit TVelObjectList(bool FreeObjects = true) : FOwnsObjects(FreeObjects) {}
  TVelObjectList(const TVelObjectList&) = delete;
  TVelObjectList& operator=(const TVelObjectList&) = delete;
  virtual ~TVelObjectList() { freeAll(); }

  bool OwnsObjects() const { return FOwnsObjects; }
  bool IsSorted() const { return fIsSorted; }
  int Count() const { return static_cast<int>(FItems.size()); }

  T* Items(int Index) const {
    checkIndex(Index, Count());
    return FItems[static_cast<size_t>(Index)];
  }
  T* operator[](int Index) const { return Items(Index); }

  // Writes an item in place. An owning list frees the item it replaces. The
  // sorted flag is left as it is.
  void SetItem(int Index, T* AObject) {
    checkIndex(Index, Count());
    T*& slot = FItems[static_cast<size_t>(Index)];
    if (slot == AObject)
      return;
    T* old = slot;
    slot = AObject;
    if (FOwnsObjects)
      delete old;
  }

  // Appends an item and returns its index; the list is no longer sorted.
  int Add(T* AObject) {
    FItems.push_back(AObject);
    fIsSorted = false;
    return Count() - 1;
  }

  // Inserts an item at Index (0..Count); the list is no longer sorted.
  void Insert(int Index, T* AObject) {
    checkIndex(Index, Count() + 1);
    FItems.insert(FItems.begin() + Index, AObject);
    fIsSorted = false;
  }

  // Removes the item at Index, freeing it when the list owns its items.
  void Delete(int Index) {
    checkIndex(Index, Count());
    T* old = FItems[static_cast<size_t>(Index)];
    FItems.erase(FItems.begin() + Index);
    if (FOwnsObjects)
      delete old;
  }

  // Removes the first occurrence of an item (freeing it when owned) and
  // returns its former index, -1 when the item is not in the list.
  int Remove(T* AObject) {
    const int index = IndexOf(AObject);
    if (index >= 0)
      Delete(index);
    return index;
  }

  // Takes the first occurrence of an item out of the list without freeing
  // it; returns the item, or nullptr when it is not in the list.
  T* Extract(T* AObject) {
    const int index = IndexOf(AObject);
    if (index < 0)
      return nullptr;
    FItems.erase(FItems.begin() + index);
    return AObject;
  }

  int IndexOf(const T* AObject) const {
    const auto it = std::find(FItems.begin(), FItems.end(), AObject);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
  }

  // Sorts with the comparer (equal items keep their order) and marks the list
  // sorted.
  void Sort(const TComparer& AComparer) {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&](const T* a, const T* b) { return AComparer(a, b) < 0; });
    fIsSorted = true;
  }

  // Binary search for Item on a sorted list. Returns the index of the first
  // of the equal items, or -1 when none is equal; with Nearest, a miss returns
  // the index at which Item would be inserted to keep the order. Raises
  // Exception when the list changed since its last Sort.
  int FindObject(const T* Item, const TComparer& AComparer, bool Nearest) const {
    if (!fIsSorted)
      raiseNotSorted();
    int lo = 0;
    int hi = Count() - 1;
    int result = -1;
    while (result == -1 && hi >= lo) {
      const int mid = (lo + hi) / 2;
      const int c = AComparer(Item, FItems[static_cast<size_t>(mid)]);
      if (c == -1) {
        hi = mid - 1;
      } else if (c == 1) {
        lo = mid + 1;
      } else {
        result = mid;
        while (result > lo && AComparer(Item, FItems[static_cast<size_t>(result - 1)]) == 0)
          --result;
      }
    }
    if (result == -1 && Nearest)
      result = lo;
    return result;
  }

  // Makes this list hold the items of the source, in order, and marks it not
  // sorted. A list that does not own its items shares the source's objects;
  // an owning list holds copies, so that no object is ever freed by two lists.
  // Assigning a list to itself changes nothing.
  void Assign(const TVelObjectList& ObjectListSource) {
    if (&ObjectListSource == this)
      return;
    // The source may refer to items this list owns (a non-owning view of
    // it), so every copy is made before Clear frees them.
    std::vector<std::unique_ptr<T>> copies;
    if (FOwnsObjects) {
      copies.reserve(ObjectListSource.FItems.size());
      for (const T* item : ObjectListSource.FItems)
        copies.emplace_back(item ? new T(*item) : nullptr);
    }
    Clear();
    const size_t count = ObjectListSource.FItems.size();
    FItems.reserve(count);
    for (size_t i = 0; i < count; ++i)
      Add(FOwnsObjects ? copies[i].release() : ObjectListSource.FItems[i]);
    fIsSorted = false;
  }

  // Empties the list, freeing owned items; the sorted flag keeps its value.
  virtual void Clear() { freeAll(); }

  typename std::vector<T*>::const_iterator begin() const { return FItems.begin(); }
  typename std::vector<T*>::const_iterator end() const { return FItems.end(); }

private:
  static void checkIndex(int Index, int Limit) {
    if (Index < 0 || Index >= Limit)
      RaiseListIndexError(Index);
  }

  [[noreturn]] static void raiseNotSorted() {
    throw Exception(QStringLiteral(
        "Lista de Objetos não foi ordenada por chamada ao método \"Sort\""));
  }

  void freeAll() {
    std::vector<T*> items;
    items.swap(FItems);
    if (FOwnsObjects)
      for (T* item : items)
        delete item;
  }

  std::vector<T*> FItems;
  bool FOwnsObjects;
  bool fIsSorted = false;
};

// Header lines "Name: value", one per line.
class THttpHeader : public QStringList {
public:
  // Index of the first line that begins with AHeader (a case-sensitive prefix
  // test; the colon is not checked), -1 when none.
  int GetHeaderIndex(const QString& AHeader) const;

  // The value of the line GetHeaderIndex finds for AHeader; empty when none.
  QString GetHeaderValue(const QString& AHeader) const;

  // The text after the first ":" of line AIndex, trimmed; empty when the
  // index is outside the list or the line holds no ":".
  QString GetHeaderValue(int AIndex) const;

  // Writes "AHeader: AValue" over the line GetHeaderIndex finds, or appends
  // it; returns the index of the line written.
  int AddHeader(const QString& AHeader, const QString& AValue);
};
