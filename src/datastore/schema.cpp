/*
 * Holds the field lists, aliases and index keys of the fifteen permanent tables and uses them to
 * create, find and index those tables. The field functions feed buildTables, whose result is built
 * once and then shared read-only by everything else here. Creating missing tables goes through
 * that list in order: make the file, open it exclusively under its alias, build its indexes, then
 * add the default record if it is the pay-modality table. The low-level dbf layer learns the same
 * indexes through a callback, which has to be registered before anything relies on it. Field
 * names, widths and order describe files already on disk, so a change here changes what new and
 * revised tables look like.
 */
#include "datastore/schema.h"

#include "dbf/paths.h"
#include "dbf/table.h"

#include <stdexcept>
#include <string>

namespace datastore {
namespace {

using Fields = std::vector<dbf::FieldDef>;

// Written exactly as the definitions always have been, so that creation is
// what turns them into the stored form: a few names longer than ten
// characters (given in lower case, as they were defined) and two text fields
// defined with decimals. Existing data files were made from these very lists.

Fields asisteFields() {
  // Shared by asiste and tmasiste, so an edit changes both tables. CODPERSONA, FECHA and HORA make
  // up the index key, and their fixed widths are what keep its parts aligned.
  return {
      {"CODSOC", 'C', 9, 0},     {"FECHA", 'D', 8, 0},      {"NOMBRE", 'C', 30, 0},
      {"APELLIDOS", 'C', 8, 0},  {"HORA", 'C', 8, 0},       {"ACCESO", 'C', 1, 0},
      {"TIPO", 'C', 2, 0},       {"ESTADO", 'C', 1, 0},     {"ARCHIVO", 'C', 40, 0},
      {"CODPERSONA", 'C', 8, 0}, {"AEMPRESA", 'C', 5, 0},   {"AGRUPO", 'C', 5, 0},
      {"CONTROL", 'C', 2, 0},    {"LMODIF", 'L', 1, 0},     {"INCIDENCIA", 'C', 1, 0},
      {"TAREO", 'C', 1, 0},      {"EQUIPO", 'C', 1, 0},     {"TIPOMARCA", 'C', 1, 0},
      {"TORDENAC", 'N', 2, 0},
  };
}

// HORA is the time used in the index key; HORAF takes no part in it. The last name has eleven
// characters, one more than a dbf field name can hold, so it is one of those that change on
// creation.
Fields incidenciaFields() {
  return {
      {"CODSOC", 'C', 9, 0}, {"FECHA", 'D', 8, 0},      {"OPERADOR", 'C', 8, 0},
      {"HORA", 'C', 8, 0},   {"HORAF", 'C', 8, 0},      {"TIPO", 'C', 1, 0},
      {"CODPERSONA", 'C', 8, 0}, {"descripcion", 'C', 40, 0},
  };
}

// The person field is CODPERSONA here and in the punches, but CODPERSON in the roster, the
// personnel table and bpasiste. All are eight characters wide, so values compare directly, but a
// lookup by name must use the right spelling.
Fields monitorfFields() {
  return {
      {"FECHA", 'D', 8, 0},
      {"HORA", 'C', 8, 0},
      {"CODPERSONA", 'C', 8, 0},
      {"ARCHIVO", 'C', 40, 0},
  };
}

// Times are five characters wide here, room for HH:MM, while the punches use eight for HH:MM:SS.
// Text copied from a punch therefore loses its seconds.
Fields tareosFields() {
  return {
      {"CODPERSON", 'C', 8, 0}, {"FECHA", 'D', 8, 0}, {"OPERADOR", 'C', 8, 0},
      {"ING1", 'C', 5, 0},      {"SAL1", 'C', 5, 0},  {"ING2", 'C', 5, 0},
      {"SAL2", 'C', 5, 0},      {"ING3", 'C', 5, 0},  {"SAL3", 'C', 5, 0},
      {"HORAS", 'C', 5, 0},     {"HORARIO", 'C', 2, 0}, {"ESTADO", 'C', 1, 0},
  };
}

// The numbers at the ends of the lines count from 1, whereas field positions passed to the table
// calls count from 0. HORASDIA is one of the two text fields defined with decimals. A numeric
// width includes the point and the decimals: 10,3 holds up to 999999.999 and 5,2 only up to 99.99.
Fields bpasisteFields() {
  return {
      {"DIA", 'C', 3, 0},         // 1
      {"FECHAIN", 'D', 8, 0},     // 2
      {"FECHAFIN", 'D', 8, 0},    // 3
      {"ENTRADA", 'C', 5, 0},     // 4
      {"MARCA1", 'C', 5, 0},      // 5
      {"MARCA2", 'C', 5, 0},      // 6
      {"MARCA3", 'C', 5, 0},      // 7
      {"MARCA4", 'C', 5, 0},      // 8
      {"MARCA5", 'C', 5, 0},      // 9
      {"MARCA6", 'C', 5, 0},      // 10
      {"MARCA7", 'C', 5, 0},      // 11
      {"MARCA8", 'C', 5, 0},      // 12
      {"MARCA9", 'C', 5, 0},      // 13
      {"MARCA10", 'C', 5, 0},     // 14
      {"MARCA11", 'C', 5, 0},     // 15
      {"MARCA12", 'C', 5, 0},     // 16
      {"MARCA13", 'C', 5, 0},     // 17
      {"MARCA14", 'C', 5, 0},     // 18
      {"MARCA15", 'C', 5, 0},     // 19
      {"MARCA16", 'C', 5, 0},     // 20
      {"MARCA17", 'C', 5, 0},     // 21
      {"MARCA18", 'C', 5, 0},     // 22
      {"MARCA19", 'C', 5, 0},     // 23
      {"MARCA20", 'C', 5, 0},     // 24
      {"CODPERSON", 'C', 8, 0},   // 25
      {"CODSOC", 'C', 9, 0},      // 26
      {"HORARIO", 'C', 2, 0},     // 27
      {"EMPRESA", 'C', 5, 0},     // 28
      {"GRUPO", 'C', 5, 0},       // 29
      {"DIAEXTRA", 'C', 1, 0},    // 30
      {"HORASDIA", 'C', 5, 2},    // 31
      {"SUELDODIA", 'N', 10, 3},  // 32
      {"SUELDOHORA", 'N', 10, 3}, // 33
      {"NHORASTRAB", 'N', 5, 2},  // 34
      {"TOTALCICLO", 'N', 5, 2},  // 35
      {"OPCION", 'C', 5, 0},      // 36
      {"INGRESO", 'C', 5, 0},     // 37
      {"TOLERANCIA", 'C', 5, 0},  // 38
      {"CHORASTRAB", 'C', 5, 0},  // 39
      {"BPHORAEXT1", 'C', 5, 0},  // 40
      {"BPHORAEXT2", 'C', 5, 0},  // 41
      {"BPHORAEXT3", 'C', 5, 0},  // 42
      {"BPHORAEXJ1", 'N', 10, 3}, // 43
      {"BPHORAEXJ2", 'N', 10, 3}, // 44
      {"BPHORAEXJ3", 'N', 10, 3}, // 45
      {"CHORASEXTR", 'C', 5, 0},  // 46
      {"BPHORANOCT", 'C', 5, 0},  // 47
      {"BPHORANEXT", 'N', 10, 3}, // 48
      {"VALHORAEX1", 'N', 10, 3}, // 49
      {"VALHORAEX2", 'N', 10, 3}, // 50
      {"VALHORAEX3", 'N', 10, 3}, // 51
      {"VALTOTHORA", 'N', 10, 3}, // 52
      {"HORASEXT1", 'C', 5, 0},   // 53
      {"HORASEXT2", 'C', 5, 0},   // 54
      {"HORASEXT3", 'C', 5, 0},   // 55
      {"HORASEXTN1", 'C', 5, 0},  // 56
      {"HORASEXTN2", 'C', 5, 0},  // 57
      {"HORASEXTN3", 'C', 5, 0},  // 58
      {"ESTADO", 'C', 1, 0},      // 59
      {"TARDANZA", 'C', 1, 0},    // 60
      {"INCIDENCIA", 'C', 1, 0},  // 61
      {"BPNOCTURNO", 'C', 5, 0},  // 62
      {"BPSALIDA", 'C', 5, 0},    // 63
      {"ULTMARCA", 'C', 5, 0},    // 64
      {"BPTARDANZA", 'C', 5, 0},  // 65
      {"BPTREPORTE", 'C', 1, 0},  // 66
      {"BPHORASNOR", 'C', 5, 0},  // 67
      {"BPLDESCANS", 'L', 1, 0},  // 68
      {"BPLFERIADO", 'L', 1, 0},  // 69
      {"BPLOFICIAL", 'L', 1, 0},  // 70
      {"observacion", 'C', 30, 0}, // 71
  };
}

// tdiastrabajo and tdiasdescanso are both longer than ten characters but already differ within
// their first ten, tdiastraba against tdiasdesca, so a name cut to that length still tells them
// apart.
Fields horarioFields() {
  return {
      {"CODHORARIO", 'C', 2, 0},    // 1
      {"INGRESO1", 'C', 5, 0},      // 2
      {"SALIDA1", 'C', 5, 0},       // 3
      {"INGRESO2", 'C', 5, 0},      // 4
      {"SALIDA2", 'C', 5, 0},       // 5
      {"INGRESO3", 'C', 5, 0},      // 6
      {"SALIDA3", 'C', 5, 0},       // 7
      {"TOLERANCI1", 'C', 5, 0},    // 8
      {"TOLERANCI2", 'C', 5, 0},    // 9
      {"TOLERANCI3", 'C', 5, 0},    // 10
      {"DESCANSO", 'C', 20, 0},     // 11
      {"TOTALCICLO", 'N', 5, 2},    // 12
      {"JORNADA", 'N', 2, 0},       // 13
      {"THORARIO", 'C', 1, 0},      // 14
      {"tdiastrabajo", 'N', 2, 0},  // 15
      {"tdiasdescanso", 'N', 2, 0}, // 16
      {"CIERREDIA", 'C', 5, 0},     // 17
      {"TIPOJORNAD", 'L', 1, 0},    // 18
      {"LUNES", 'C', 5, 0},         // 19
      {"LUNES1", 'C', 5, 0},        // 20
      {"LUNES2", 'C', 5, 0},        // 21
      {"LUNES3", 'C', 5, 0},        // 22
      {"MARTES", 'C', 5, 0},        // 23
      {"MARTES1", 'C', 5, 0},       // 24
      {"MARTES2", 'C', 5, 0},       // 25
      {"MARTES3", 'C', 5, 0},       // 26
      {"MIERCOLES", 'C', 5, 0},     // 27
      {"MIERCOLES1", 'C', 5, 0},    // 28
      {"MIERCOLES2", 'C', 5, 0},    // 29
      {"MIERCOLES3", 'C', 5, 0},    // 30
      {"JUEVES", 'C', 5, 0},        // 31
      {"JUEVES1", 'C', 5, 0},       // 32
      {"JUEVES2", 'C', 5, 0},       // 33
      {"JUEVES3", 'C', 5, 0},       // 34
      {"VIERNES", 'C', 5, 0},       // 35
      {"VIERNES1", 'C', 5, 0},      // 36
      {"VIERNES2", 'C', 5, 0},      // 37
      {"VIERNES3", 'C', 5, 0},      // 38
      {"SABADO", 'C', 5, 0},        // 39
      {"SABADO1", 'C', 5, 0},       // 40
      {"SABADO2", 'C', 5, 0},       // 41
      {"SABADO3", 'C', 5, 0},       // 42
      {"DOMINGO", 'C', 5, 0},       // 43
      {"DOMINGO1", 'C', 5, 0},      // 44
      {"DOMINGO2", 'C', 5, 0},      // 45
      {"DOMINGO3", 'C', 5, 0},      // 46
      {"CORTEDS", 'C', 5, 0},       // 47
      {"HORLUN", 'C', 5, 0},        // 48
      {"HORMAR", 'C', 5, 0},        // 49
      {"HORMIE", 'C', 5, 0},        // 50
      {"HORJUE", 'C', 5, 0},        // 51
      {"HORVIE", 'C', 5, 0},        // 52
      {"HORSAB", 'C', 5, 0},        // 53
      {"HORDOM", 'C', 5, 0},        // 54
  };
}

// GPEMPRESA is five characters wide, as are the company fields in personal and bpasiste; widening
// it here alone would allow codes that those fields cannot hold.
Fields gpempresFields() {
  return {
      {"GPEMPRESA", 'C', 5, 0},   {"GPERUC", 'C', 11, 0}, {"GPDIRECCIO", 'C', 50, 0},
      {"GPRAZONSOC", 'C', 50, 0}, {"GPDAT1", 'C', 40, 0}, {"GPDAT2", 'C', 40, 0},
      {"GPDAT3", 'C', 40, 0},
  };
}

// HORAS appears twice, as it always has; lookups by name reach the text one.
Fields gpgrupoFields() {
  // The text HORAS must stay ahead of the numeric one. Lookups by name stop at the first, and the
  // revision pairs fields of equal name by their order, so swapping them would move each one's
  // data into the other.
  return {
      {"GPGRUPO", 'C', 5, 0},     {"GPDESGRUP", 'C', 30, 0}, {"GPDESGRUP1", 'C', 25, 0},
      {"GPDESGRUP2", 'C', 25, 0}, {"HORARIO", 'C', 1, 0},    {"TAREO", 'C', 1, 0},
      {"HORAS", 'C', 2, 0},       {"AJUSTAR", 'C', 1, 0},    {"GENERAR", 'C', 1, 0},
      {"JORNADA", 'N', 2, 0},     {"DESCANSO", 'N', 2, 0},   {"HORAS", 'N', 2, 0},
  };
}

// A memo field keeps only a ten-character block reference in the record; the contents live in a
// separate memo file. The table and its memo file therefore have to be copied or moved together.
Fields hphuellaFields() {
  return {
      {"CODHUELLA", 'C', 8, 0}, {"DNIHUELLA", 'C', 9, 0}, {"HHUELLA0", 'M', 10, 0},
      {"HHUELLA1", 'M', 10, 0}, {"HHUELLA2", 'M', 10, 0}, {"HHUELLA3", 'M', 10, 0},
      {"HHUELLA4", 'M', 10, 0}, {"HHUELLA5", 'M', 10, 0}, {"HHUELLA6", 'M', 10, 0},
      {"HHUELLA7", 'M', 10, 0}, {"HHUELLA8", 'M', 10, 0}, {"HHUELLA9", 'M', 10, 0},
      {"HPASSWOR", 'C', 10, 0},
  };
}

Fields gpopcionFields() {
  return {
      {"GPOPCION", 'C', 5, 0},
      {"GPDESOPC1", 'C', 30, 0},
      {"GPDESOPC2", 'C', 25, 0},
      {"GPDESOPC3", 'C', 25, 0},
  };
}

Fields frelojFields() {
  return {
      {"FCODRELOJ", 'C', 2, 0}, {"FDESRELOJ", 'C', 30, 0}, {"FIPRELOJ", 'C', 25, 0},
      {"FET", 'L', 1, 0},       {"FET1", 'L', 1, 0},
  };
}

// The date alone is the index key, and TIPO is plain text that takes no part in lookups.
Fields feriadoFields() {
  return {
      {"FECHA", 'D', 8, 0},
      {"TIPO", 'C', 30, 0},
  };
}

// SUELDO has no decimals, so it holds whole amounts only, while COMAFP with 10,2 goes up to
// 9999999.99. DIRPADRE is the other text field defined with decimals. CODPERSON, DNIPERSON and
// NOMPERSON each carry an index of their own.
Fields personalFields() {
  return {
      {"CODPERSON", 'C', 8, 0},   // 1
      {"NOMPERSON", 'C', 50, 0},  // 2
      {"DIRPERSON", 'C', 60, 0},  // 3
      {"RUCPERSON", 'C', 11, 0},  // 4
      {"DNIPERSON", 'C', 9, 0},   // 5
      {"APPERSON", 'C', 25, 0},   // 6
      {"AMPERSON", 'C', 25, 0},   // 7
      {"NOPERSON", 'C', 30, 0},   // 8
      {"LMVEN", 'C', 16, 0},      // 9
      {"TELEFONO1", 'C', 12, 0},  // 10
      {"TELEFONO2", 'C', 12, 0},  // 11
      {"FAX", 'C', 12, 0},        // 12
      {"PORCENVEN", 'N', 5, 0},   // 13
      {"CARGPERSON", 'C', 42, 0}, // 14
      {"DIRPADRE", 'C', 42, 2},   // 15
      {"REFERENCIA", 'C', 42, 0}, // 16
      {"DIRREFER", 'C', 50, 0},   // 17
      {"ZONA", 'C', 4, 0},        // 18
      {"ACTIVO", 'C', 1, 0},      // 19
      {"FECHAING", 'D', 8, 0},    // 20
      {"FECHARET", 'D', 8, 0},    // 21
      {"FECHANAC", 'D', 8, 0},    // 22
      {"MAIL", 'C', 42, 0},       // 23
      {"MODALIDAD", 'C', 5, 0},   // 24
      {"SUELDO", 'N', 10, 0},     // 25
      {"COMAFP", 'N', 10, 2},     // 26
      {"HORARIO", 'C', 2, 0},     // 27
      {"SEGURO", 'C', 2, 0},      // 28
      {"COMSEGURO", 'N', 5, 2},   // 29
      {"CUSSPP", 'C', 14, 0},     // 30
      {"GPEMPRESA", 'C', 5, 0},   // 31
      {"GPGRUPO", 'C', 5, 0},     // 32
      {"GPOPCIONAL", 'C', 5, 0},  // 33
      {"FOTOCHECK", 'C', 11, 0},  // 34
      {"RFNUMERO", 'C', 14, 0},   // 35
      {"AUTOGENERA", 'C', 16, 0}, // 36
      {"FOTO", 'C', 8, 0},        // 37
      {"ADIPERSON", 'M', 10, 0},  // 38
      {"ESTADO", 'C', 2, 0},      // 39
      {"SEXO", 'L', 1, 0},        // 40
      {"TIPOTRAB", 'C', 1, 0},    // 41
      {"SUPERVISOR", 'C', 20, 0}, // 42
      {"OTRODATO", 'C', 30, 0},   // 43
      {"CLAVERELOJ", 'C', 6, 0},  // 44
      {"CONTUGUE", 'C', 42, 0},   // 45
  };
}

// BPHORAEXJ1 to BPHORAEXJ3 are 6,3 here, so they stop at 99.999, while the fields of the same
// names in bpasiste are 10,3. Twenty-seven of the 59 fields are numeric, and the default record
// writes every one of them.
Fields bpmodalFields() {
  return {
      {"BPMODAL", 'C', 5, 0},     // 1
      {"BPDESCMODO", 'C', 18, 0}, // 2
      {"BPNMOVILID", 'C', 18, 0}, // 3
      {"BPNDIAEXT", 'C', 18, 0},  // 4
      {"BPNCOMAFP", 'C', 18, 0},  // 5
      {"BPNGRATIFI", 'C', 18, 0}, // 6
      {"BPNHORASEX", 'C', 18, 0}, // 7
      {"BPNFALTAS", 'C', 18, 0},  // 8
      {"BPNASIGNA1", 'C', 18, 0}, // 9
      {"BPNASIGNA2", 'C', 18, 0}, // 10
      {"BPNAPORAFP", 'C', 18, 0}, // 11
      {"BPNESSALU1", 'C', 18, 0}, // 12
      {"BPNESSALU2", 'C', 18, 0}, // 13
      {"BPNRETENCI", 'C', 18, 0}, // 14
      {"BPNDESCTO1", 'C', 18, 0}, // 15
      {"BPNDESCTO2", 'C', 18, 0}, // 16
      {"BPNDESCTO3", 'C', 18, 0}, // 17
      {"BPNAPORTE1", 'C', 18, 0}, // 18
      {"BPNAPORTE2", 'C', 18, 0}, // 19
      {"BPNVACACIO", 'C', 18, 0}, // 20
      {"BPCOMAFP", 'N', 10, 3},   // 21
      {"BPAPORTEAF", 'N', 10, 3}, // 22
      {"BPHORASEXT", 'N', 10, 3}, // 23
      {"BPDIASEXTR", 'N', 10, 3}, // 24
      {"BPESSALUD1", 'N', 10, 3}, // 25
      {"BPESSALUDE", 'N', 10, 3}, // 26
      {"BPRETENCI", 'N', 10, 3},  // 27
      {"BPDSCTO1", 'N', 10, 3},   // 28
      {"BPTARDANZA", 'N', 10, 3}, // 29
      {"BPAPORTE1", 'N', 10, 3},  // 30
      {"BPAPORTE2", 'N', 10, 3},  // 31
      {"PLABORAL", 'N', 2, 0},    // 32
      {"JLABORAL", 'N', 2, 0},    // 33
      {"BPFORMATO", 'C', 8, 0},   // 34
      {"BPHORAEXJ1", 'N', 6, 3},  // 35
      {"BPHORAEXJ2", 'N', 6, 3},  // 36
      {"BPHORAEXJ3", 'N', 6, 3},  // 37
      {"BPHORAEXT1", 'C', 5, 0},  // 38
      {"BPHORAEXT2", 'C', 5, 0},  // 39
      {"BPHORAEXT3", 'C', 5, 0},  // 40
      {"BPHORANOCT", 'C', 5, 0},  // 41
      {"BPHORANFAC", 'C', 5, 0},  // 42
      {"BPHORANEXT", 'N', 10, 3}, // 43
      {"BPREMUNER1", 'C', 18, 0}, // 44
      {"BPREMUNER2", 'C', 18, 0}, // 45
      {"BPREMUNER3", 'C', 18, 0}, // 46
      {"BPNREMUNE1", 'N', 10, 3}, // 47
      {"BPNREMUNE2", 'N', 10, 3}, // 48
      {"BPNREMUNE3", 'N', 10, 3}, // 49
      {"BPNAPORTE4", 'N', 10, 3}, // 50
      {"BPAPORTE4", 'C', 18, 0},  // 51
      {"BPDESCUEN4", 'C', 18, 0}, // 52
      {"BPDESCUEN5", 'C', 18, 0}, // 53
      {"BPNDESCUE4", 'N', 10, 3}, // 54
      {"BPNDESCUE5", 'N', 10, 3}, // 55
      {"BPTOPMAXIM", 'N', 10, 2}, // 56
      {"BPTOPMINIM", 'N', 10, 2}, // 57
      {"BPAPORTEMN", 'N', 10, 2}, // 58
      {"BPAPORTEMA", 'N', 10, 2}, // 59
  };
}

// Each entry gives file name, alias, fields and indexes, in that order. Index keys name their
// fields through the alias, so alias and key must change together. No entry sets the unique flag,
// so all take the default from the index definition.
std::vector<TableDef> buildTables() {
  std::vector<TableDef> t;
  t.reserve(15);
  // The key joins three fixed-width texts, so plain text order is person, then date, then time.
  // Code 00000012 on 5 March 2024 at 08:15:00 gives 000000122024030508:15:00, 24 characters. A
  // code without its leading zeros would sort elsewhere and not be found.
  t.push_back({"asiste", "asiste", asisteFields(),
               {{"iasiscod", "asiste->codpersona+dtos(asiste->fecha)+asiste->hora"}}});
  // A spare copy of the punches' structure that nothing opens; it is still
  // created and migrated so an old data folder keeps its shape.
  t.push_back({"tmasiste", "tmasiste", asisteFields(), {}});
  // Same key shape as the punches, using the starting HORA. Two incidents of one person that start
  // at the same moment have equal keys even when their TIPO differs.
  t.push_back({"incidencia", "incidencia", incidenciaFields(),
               {{"iaincidencia",
                 "incidencia->codpersona+dtos(incidencia->fecha)+incidencia->hora"}}});
  // The date comes first, so one day's records lie together, ordered by person. The time is not in
  // the key: several records of one person on one day share a key.
  t.push_back({"monitorf", "monitorf", monitorfFields(),
               {{"imonitor", "dtos(monitorf->fecha)+monitorf->codpersona"}}});
  // The roster file has always been opened under the singular alias, and
  // its key is written against that alias.
  t.push_back({"tareos", "tareo", tareosFields(),
               {{"itareos", "tareo->codperson+dtos(tareo->fecha)"}}});
  // Its indexes are work indexes, built by the operations that fill it.
  t.push_back({"bpasiste", "bpasiste", bpasisteFields(), {}});
  t.push_back({"horario", "horario", horarioFields(), {{"icodhora", "horario->codhorario"}}});
  t.push_back({"gpempres", "gpempres", gpempresFields(), {{"igpempre", "gpempres->gpempresa"}}});
  t.push_back({"gpgrupo", "gpgrupo", gpgrupoFields(), {{"igpgrupo", "gpgrupo->gpgrupo"}}});
  // Keyed by person code only; there is no standard index on DNIHUELLA, so finding a record by
  // that field needs another way than a seek.
  t.push_back(
      {"hphuella", "hphuella", hphuellaFields(), {{"icodhuella", "hphuella->codhuella"}}});
  t.push_back({"gpopcion", "gpopcion", gpopcionFields(), {{"igpopcion", "gpopcion->gpopcion"}}});
  t.push_back({"freloj", "freloj", frelojFields(), {{"ifcodreloj", "freloj->fcodreloj"}}});
  // dtos turns the date into yyyymmdd text, which sorts in calendar order whatever the display
  // format of dates is.
  t.push_back({"feriado", "feriado", feriadoFields(), {{"iferiado", "dtos(feriado->fecha)"}}});
  t.push_back({"personal", "personal", personalFields(),
               {{"icodpers", "personal->codperson"},
                {"idocpers", "personal->dniperson"},
                {"inompers", "personal->nomperson"}}});
  t.push_back({"bpmodal", "bpmodal", bpmodalFields(), {{"ibpmodal", "bpmodal->bpmodal"}}});
  return t;
}

} // namespace

// The list is built on the first call, and C++ guarantees this happens once even if several
// threads arrive together. It never changes afterwards, so references to its entries stay valid
// while the program runs.
const std::vector<TableDef>& persistentTables() {
  static const std::vector<TableDef> tables = buildTables();
  return tables;
}

// The name must match exactly, in lower case and without extension: "personal" is found, while
// "PERSONAL" and "personal.dbf" throw.
const TableDef& tableDef(std::string_view file) {
  for (const auto& t : persistentTables())
    if (t.file == file) return t;
  // This is a std::out_of_range, not a dbf::Error, so a handler for dbf::Error alone lets it
  // through.
  throw std::out_of_range("No es una tabla del sistema: " + std::string(file));
}

// Adds the default record only when the table has no records and returns true only then, so
// repeated calls do not add a second one.
bool ensureBpmodalDefault(dbf::Table& bpmodal) {
  if (bpmodal.recCount() != 0) return false;
  appendBpmodalDefault(bpmodal);
  return true;
}

// Appends without looking at what is there: each call adds another record with code 00001. Callers
// must know the table is empty, as ensureBpmodalDefault checks and createMissingTables arranges by
// having just made it. Text fields not set below keep what append gives them.
void appendBpmodalDefault(dbf::Table& bpmodal) {
  bpmodal.append();
  // A blank numeric field reads as zero but other programs reading the file
  // may not agree, so every number is written out.
  const auto& fields = bpmodal.fields();
  // This pass has to come before the named values below, or it would reset them to zero. Of the 27
  // numeric fields, three then receive another value and 24 stay at 0.
  for (int i = 0; i < static_cast<int>(fields.size()); ++i)
    if (fields[static_cast<std::size_t>(i)].type == dbf::FieldType::Numeric)
      bpmodal.setNumber(i, 0.0);
  // The code is text filling all five characters of the field; "1" would be a different key from
  // "00001".
  bpmodal.setText("BPMODAL", "00001");
  bpmodal.setText("BPHORAEXT1", "02:00");
  bpmodal.setText("BPHORAEXT2", "06:00");
  // The field has three decimals, so 1.25 and 1.35 fit without rounding.
  bpmodal.setNumber("BPHORAEXJ1", 1.25);
  bpmodal.setNumber("BPHORAEXJ2", 1.35);
  bpmodal.setText("BPHORANOCT", "22:00");
  bpmodal.setNumber("BPHORANEXT", 1.35);
  bpmodal.flush();
}

// Gives the dbf layer a way to ask for a table's alias and indexes by file name without depending
// on this schema. The callback captures nothing and reads the shared list on each request, so it
// can be kept for as long as the program runs.
void registerStandardIndexes() {
  dbf::setStandardIndexProvider([](std::string_view file) -> std::optional<dbf::StandardIndexes> {
    for (const auto& t : persistentTables()) {
      if (t.file != file) continue;
      // The names are copied into strings, so the answer does not depend on the list. A known
      // table without indexes, such as bpasiste, still yields its alias with an empty list.
      dbf::StandardIndexes out{std::string(t.alias), {}};
      for (const auto& ix : t.indexes) out.indexes.push_back({std::string(ix.file), std::string(ix.key), ix.unique});
      return out;
    }
    // An empty result means the file is not one of the permanent tables, which differs from a
    // known table that has no indexes.
    return std::nullopt;
  });
}

// Puts each index file in the table's own folder, whatever the current directory is. The table
// must be open under def.alias, since the keys refer to it: itareos is written against tareo, not
// tareos. With no indexes defined it does nothing.
void buildStandardIndexes(dbf::Table& table, const TableDef& def) {
  for (const auto& ix : def.indexes)
    table.createIndex(table.path().parent_path() / std::string(ix.file), ix.key, ix.unique);
}

// Creates the table file alone. Checking whether it already exists, building indexes and adding
// the default record are left to the caller.
void createTable(const TableDef& def, const std::filesystem::path& folder) {
  dbf::Table::create(folder / (std::string(def.file) + ".dbf"), def.fields);
}

// Returns how many tables were made, 0 when all were present. A failure leaves by exception, and
// the tables finished before it remain.
int createMissingTables(const std::filesystem::path& folder) {
  int created = 0;
  for (const auto& def : persistentTables()) {
    const auto file = folder / (std::string(def.file) + ".dbf");
    // A table already present is skipped whole: its structure, indexes and records are not
    // examined here. Bringing old tables up to date is the job of the revision.
    if (dbf::findExisting(file)) continue;
    createTable(def, folder);
    // The alias comes from the definition and not from the file name, because the index keys are
    // evaluated against it.
    dbf::Table t = dbf::Table::open(file, dbf::exclusive(std::string(def.alias)));
    buildStandardIndexes(t, def);
    // The table was created a moment ago and is empty, so the record can be appended without the
    // check in ensureBpmodalDefault.
    if (def.file == "bpmodal") appendBpmodalDefault(t);
    ++created;
  }
  return created;
}

} // namespace datastore
