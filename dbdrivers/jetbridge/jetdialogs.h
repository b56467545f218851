// jetbridge's two dialogs: choosing a table of a database ("Select Table", 129) and naming a
// cell range of a spreadsheet ("Select Cell Range", 130).
#pragma once

#include "classlib/dao.h"

#include <string>

// The chosen table's name (empty when nothing was selected); false on Cancel.
bool SelectTable(HINSTANCE module, CDaoDatabase& database, std::string& name);
// A range name that a recordset opens over; false on Cancel.
bool SelectCellRange(HINSTANCE module, CDaoDatabase& database, CDaoRecordset& recordset,
                     const std::string& path, std::string& name);
