// The in-memory table of the label and business-document requests: a JSON
// array of flat objects read into rows of text fields.
#pragma once

#include "VelMemoryBudget.h"
#include "VelUtilDateTime.h"

#include <QString>
#include <QStringList>

#include <memory>

// A table of text fields, one per key of the first object of the array it
// was read from, in that object's key order, and one row per object. A
// row holds only the values its object brings: a field its object lacks
// takes no room. A closed table has no fields and no rows.
//
// The table holds, for as long as it lives, the charge of what it costs
// (its rows, their containers and texts) to the request that read it.
//
// Errors are Exception with the platform's texts: "Cannot perform this
// operation on a closed dataset" for reading or moving on a closed table,
// "Field 'Name' not found" for a name that is not a field. A field is found
// by its name in constant time, through an index of the names' letter-case
// folds built as the table is read. Move-only: a table moves with its
// charge, and the one moved from is closed. One instance is not for several
// threads at once.
class TVelDataSet {
public:
  // A closed table.
  TVelDataSet();
  ~TVelDataSet();
  TVelDataSet(TVelDataSet&& Other) noexcept;
  TVelDataSet& operator=(TVelDataSet&& Other) noexcept;
  TVelDataSet(const TVelDataSet&) = delete;
  TVelDataSet& operator=(const TVelDataSet&) = delete;

  // True when the table was read from a non-empty array.
  bool Active() const { return FDados != nullptr; }

  // The field names in the first object's key order; empty when closed.
  const QStringList& FieldNames() const;

  // The number of rows; 0 for a closed table (no error, so that a caller can
  // tell "nothing to print" without a try).
  int RecordCount() const;

  // Moves to the first row. Raises on a closed table.
  void First();

  // Moves to the next row; after the last row Eof is true and the position
  // stays on the last row. Raises on a closed table.
  void Next();

  // True after Next went past the last row, and always on a closed table.
  bool Eof() const { return !Active() || FFim; }

  // The text of the field in the current row (the empty text when the row's
  // object lacked the key). Raises on a closed table or an unknown field;
  // names are compared without regard to letter case, as the platform does.
  QString FieldByName(const QString& Name) const;

  // The place of the field Name in FieldNames (letter case aside); -1 when
  // it is not a field or the table is closed. Never raises.
  int FieldIndex(const QString& Name) const;

  // The text of the field at Field (FieldIndex) in row Row (from 0),
  // whatever the current row: the empty text when the row's object lacked
  // the key, or Row or Field is out of range. Never raises.
  QString Value(int Row, int Field) const;

  // The field's text as a decimal integer of 32 bits (blanks around it and a
  // sign allowed). Raises EConvertError "'Text' is not a valid integer value".
  int AsInteger(const QString& Name) const;

  // AsInteger, or Default when the text is empty or not an integer. The
  // field itself must exist: an unknown field still raises.
  int AsIntegerDef(const QString& Name, int Default) const;

  // The field's text as an amount in the current format settings (their
  // decimal separator, no thousands separators). Raises EConvertError
  // "'Text' is not a valid floating point value".
  double AsFloat(const QString& Name) const;

  // The field's text as a date in the current settings' short date order and
  // separator. Raises EConvertError "'Text' is not a valid date".
  TDateTime AsDate(const QString& Name) const;

  // The field's text as a date, a date and time, or a time of day alone, in
  // the current settings' formats. Raises EConvertError "'Text' is not a
  // valid date and time".
  TDateTime AsDateTime(const QString& Name) const;

  // Closes the table: no fields, no rows, and its charge given back.
  void Close();

private:
  friend TVelDataSet JsonToDataset(const QString& aJSON, const QString& Recusa);
  friend class TConstrutorTabela;
  struct TDados;

  void exigirAtivo() const;

  // Declared first, so that it is destroyed after the rows; the move-
  // assignment (and so Close) lets the rows go before it too.
  TVelMemoryCharge FCarga;
  // The fields and rows; null while the table is closed.
  std::unique_ptr<TDados> FDados;
  int FLinha = 0;
  bool FFim = true;
};

// Reads a JSON array of objects into a new table, open and on its first row.
//
// - An empty text, or an empty array, gives a closed table.
// - The fields are the keys of the first object, in its order; keys that
//   only later objects have are ignored (their values are not kept); a key
//   a later object lacks reads as the empty text. Letter case aside, a key
//   names the same field wherever it appears: a key given twice keeps its
//   first place and its last value.
// - Values are taken as text: a string as it stands (without its 255-
//   character limit of old), a number or true/false as its JSON text, null
//   as the empty text, a nested array or object as its JSON text.
// Raises Exception "JSON inválido: <reason>" when the text is not JSON, is
// not an array, or holds an element that is not an object.
//
// The table is charged, as it is read, by what each field, row and value
// costs in memory, to the request the calling thread serves
// (TVelMemoryCharge::OfThisThread); a charge refused raises
// EVelMemoryRefused(Recusa + the budget's reason) and nothing is kept.
TVelDataSet JsonToDataset(const QString& aJSON,
                          const QString& Recusa = QString::fromUtf16(VelRecusaDocumento));
