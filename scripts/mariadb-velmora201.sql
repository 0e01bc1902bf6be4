-- The roster preview's database. The window reads the columns by position,
-- so the order below is the contract; the names are ours.
CREATE DATABASE VELMORA201 CHARACTER SET utf8mb4;
USE VELMORA201;

-- One person's roster for one day.
CREATE TABLE tareos (
  codigo      CHAR(8)     NOT NULL,           -- 1  personnel code
  fecha       DATE        NOT NULL,           -- 2  day
  horario     CHAR(2)     NOT NULL DEFAULT '',-- 3  schedule code
  ingreso1    CHAR(5)     NOT NULL DEFAULT '',-- 4  first entry "hh:mm"
  salida1     CHAR(5)     NOT NULL DEFAULT '',-- 5  first exit
  ingreso2    CHAR(5)     NOT NULL DEFAULT '',-- 6  second entry
  salida2     CHAR(5)     NOT NULL DEFAULT '',-- 7  second exit
  ingreso3    CHAR(5)     NOT NULL DEFAULT '',-- 8  third entry
  salida3     CHAR(5)     NOT NULL DEFAULT '',-- 9  third exit
  tolerancia  CHAR(5)     NOT NULL DEFAULT '',-- 10 tolerance "hh:mm"
  observacion VARCHAR(30) NOT NULL DEFAULT '',-- 11 remark ("Descanso" on a rest day)
  id          INT         NOT NULL AUTO_INCREMENT, -- 12 row number
  PRIMARY KEY (id),
  KEY codigo_fecha (codigo, fecha)
);

-- The schedules.
CREATE TABLE horario (
  codhorario  CHAR(2)      NOT NULL,           -- 1  code
  ingreso1    CHAR(5)      NOT NULL DEFAULT '',-- 2  first entry
  salida1     CHAR(5)      NOT NULL DEFAULT '',-- 3  first exit
  ingreso2    CHAR(5)      NOT NULL DEFAULT '',-- 4  second entry
  salida2     CHAR(5)      NOT NULL DEFAULT '',-- 5  second exit
  ingreso3    CHAR(5)      NOT NULL DEFAULT '',-- 6  third entry
  salida3     CHAR(5)      NOT NULL DEFAULT '',-- 7  third exit: the day's last
  tolciclo    CHAR(5)      NOT NULL DEFAULT '',-- 8  tolerance of the days a new cycle lays out
  descripcion VARCHAR(40)  NOT NULL DEFAULT '',-- 9  name
  tipo        CHAR(1)      NOT NULL DEFAULT '',-- 10 kind of schedule
  descanso    VARCHAR(21)  NOT NULL DEFAULT '',-- 11 rest days: tokens "DO_", "LU_" ... "SA_"
  refrigerio  CHAR(5)      NOT NULL DEFAULT '',-- 12 meal break
  horasem     DECIMAL(5,2) NOT NULL DEFAULT 0, -- 13 weekly hours
  lunes       CHAR(11)     NOT NULL DEFAULT '',-- 14-20 the week's day times "hh:mm-hh:mm"
  martes      CHAR(11)     NOT NULL DEFAULT '',
  miercoles   CHAR(11)     NOT NULL DEFAULT '',
  jueves      CHAR(11)     NOT NULL DEFAULT '',
  viernes     CHAR(11)     NOT NULL DEFAULT '',
  sabado      CHAR(11)     NOT NULL DEFAULT '',
  domingo     CHAR(11)     NOT NULL DEFAULT '',
  tolasigna   CHAR(5)      NOT NULL DEFAULT '',-- 21 tolerance of a day the schedule is put on by hand
  estado      CHAR(1)      NOT NULL DEFAULT '',-- 22 "A" active
  tollista    CHAR(5)      NOT NULL DEFAULT '',-- 23 tolerance shown in the schedule list
  PRIMARY KEY (codhorario)
);
