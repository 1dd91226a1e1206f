// The host's functions and its text collation on a SQLite connection, for
// queries and for the expression indexes of index tags.
//
// Values are read in the engine's storage forms: texts as TEXT (C fields
// padded with blanks), dates as 'YYYY-MM-DD' and date-times as
// 'YYYY-MM-DD HH:MM:SS' with '' for the empty ones, numbers as INTEGER or
// REAL. Every function is deterministic and innocuous; unless noted, a NULL
// argument gives NULL.
//
//   collation HOSTC          texts compared as if the shorter were padded with blanks
//   PADR(t,n[,c]) PADL(t,n[,c])  pad with c (a blank) to n characters, cut to n
//   ALLTRIM(t) LTRIM(t) RTRIM(t) TRIM(t)   blanks only
//   STR(n[,w[,d]])           right-aligned in w (10), d (0) decimals, asterisks when too wide
//   STRTRAN(t,find,repl)     every occurrence; an empty find gives t
//   TEXTMINUS(a,b)           the host's text minus: trailing blanks of a moved to the end
//   EMPTY(x)                 1 for NULL, blank text, '' (empty date), 0; else 0
//   NVL(a,b)  IIF(c,a,b)     (NULL arguments allowed)
//   HUPPER(t) HLOWER(t)      case of the host's code page (Czech letters included);
//                            SQLite's upper()/lower() are left as they are
//   HLEFT(t,n) HRIGHT(t,n) HSUBSTR(t,start[,len])   in characters, start 1-based
//   VAL(t)                   leading number of t, 0.0 when none
//   INT(n)                   truncated toward zero
//   BINTOC(n)                four characters that sort like the numbers (hostfn.h)
//   DTOS(d)                  'YYYYMMDD', eight blanks for the empty date
//   TTOC(t,1)                'YYYYMMDDHHMMSS', fourteen blanks for the empty date-time
//   YEAR(d) MONTH(d) DAY(d)  0 for the empty date
//   HDATE(y,m,d)             'YYYY-MM-DD', NULL when invalid
//   GOMONTH(d,n)             n months on, day clamped to the month's end; '' stays ''
//   TTOD(t) DTOT(d)          date part / midnight; '' stays ''
//   DATEADD_DAYS(d,n)        '' stays ''; a date-time keeps its time
//   DATEDIFF_DAYS(a,b)       a - b in days, NULL when either is empty
//   TIMEADD_SECONDS(t,n)     '' stays ''
//   TIMEDIFF_SECONDS(a,b)    a - b in seconds, NULL when either is empty
// Dates and date-times are accepted in either form; a text that is neither
// gives NULL.
#pragma once

struct sqlite3;

namespace host::db {

// Throws Error (kStorage) when SQLite refuses a registration.
void registerHostFunctions(sqlite3* db);

}  // namespace host::db
