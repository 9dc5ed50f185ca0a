#pragma once

// The SQL the baseline is read with, written once: the per-key queries whose
// answers are the truth, and the whole-table reads allowed only where they
// give the same rows.
namespace baseline_sql {

// Returns the key as text: the query every answer must equal.
inline constexpr char kRegistrationQuery[] = "SELECT CAST(RF_FileReg.FR_Ident AS BLOB), RF_FileReg.FR_Primary FROM RF_FileReg "
                                  "WHERE UPPER(RF_FileReg.FR_Name) = ?;";
// Returns the key's bytes bound as a blob and made text, for a key that is no
// valid UTF-8 and so cannot be bound as text. The unary plus drops the TEXT
// affinity of the CAST, which would forbid an index on UPPER(FR_Name) and so
// change the plan and the order of the rows.
inline constexpr char kRegistrationRawQuery[] = "SELECT CAST(RF_FileReg.FR_Ident AS BLOB), RF_FileReg.FR_Primary FROM RF_FileReg "
                                     "WHERE UPPER(RF_FileReg.FR_Name) = +CAST(? AS TEXT);";
inline constexpr char kAllRegistrationsQuery[] =
    "SELECT typeof(UPPER(RF_FileReg.FR_Name)), CAST(UPPER(RF_FileReg.FR_Name) AS BLOB), "
    "CAST(RF_FileReg.FR_Ident AS BLOB), RF_FileReg.FR_Primary FROM RF_FileReg;";
inline constexpr char kSuppressionQuery[] = "SELECT SP_State, SP_Line, SP_Column, SP_Message FROM DT_Suppression WHERE SP_FileReg = ?;";
inline constexpr char kAllSuppressionsQuery[] =
    "SELECT typeof(SP_FileReg), SP_FileReg, SP_State, SP_Line, SP_Column, SP_Message FROM DT_Suppression;";

// The tables the queries read and, of each, the columns they read.
inline constexpr char kRegistrationTableName[] = "RF_FileReg";
inline constexpr const char* kRegistrationColumns[] = {"FR_Primary", "FR_Ident", "FR_Name"};
inline constexpr char kSuppressionTableName[] = "DT_Suppression";
inline constexpr const char* kSuppressionColumns[] = {"SP_FileReg", "SP_State", "SP_Line", "SP_Column", "SP_Message"};

} // namespace baseline_sql
