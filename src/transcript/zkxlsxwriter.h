#pragma once

#include <xlsxwriter.h>

#include <memory>

// Owner of a libxlsxwriter workbook. Dropping it abandons the workbook
// without writing anything; the file is written by handing the released
// pointer to workbook_close(), whose result is the save result.
struct ZKXlsxWorkbookDeleter
{
    void operator()(lxw_workbook *workbook) const { lxw_workbook_free(workbook); }
};

using ZKXlsxWorkbookPtr = std::unique_ptr<lxw_workbook, ZKXlsxWorkbookDeleter>;
