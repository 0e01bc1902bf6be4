#!/usr/bin/python3
"""A person's session with the demonstration, driven by real input events.

Started by person_session.sh on a virtual display with a session bus. It
starts a window manager and the demonstration (scripts/demo), and then, as a
person would with mouse and keyboard: logs in, opens every enabled menu entry
and closes it with Escape, downloads the demo clock's punches and stores them
("Procesar"), prepares the period with its dates typed into the pickers, and
previews, prints to a PDF and exports the tardiness listing. Afterwards it
reads the tables and files the session left. Every step leaves a screenshot
in the output folder; a step that does not happen in time ends the session
with a message naming it and the screenshot taken then.

Windows are awaited by name with `xdotool search --sync`; where a control
sits is asked of the accessibility bus, and the pointer and the keys are
xdotool's.
"""
import argparse
import datetime
import json
import os
import re
import signal
import subprocess
import sys
import time

import dbf
import pyatspi

MAIN_TITLE = 'Velmora - Sistema de Asistencia'

# The window each enabled menu entry opens (a pattern of its title), or the
# question it asks first. An enabled entry missing here fails the walk: the
# walk is to be told what a newly built window is called.
# Windows that ask before they close unless their work was done.
ASKS_ON_CLOSING = {
    'Descargar Registros del Reloj': 'Esta seguro de Salir',
}

ENTRY_WINDOWS = {
    'Empresas': 'Mantenimiento Empresas',
    'Personal': 'Mantenimiento personal',
    'Horarios': 'Mantenimiento Horarios',
    'Grupos': 'Mantenimiento Grupos',
    'Opciones': 'Mantenimiento Opciones',
    'Configuracion General': 'Configuracion General',
    'Operadores': 'Mantenimiento Operadores',
    'Feriados': 'Feriados Aplicables',
    'Reorganizacion  de Archivos': 'Reorganizacion Archivos',
    'Asignacion Horarios': 'Ajuste de Horarios',
    'Tareos Programacion': 'Horarios Especiales',
    'Proceso Especial': 'Proceso Especial de Marcacion Empleados de Confianza',
    'Procesar Tareo Programado': 'Proceso Especial de Marcacion Empleados con Tareos',
    'Dispositivos': 'Tabla de Relojes',
    'Trasladar Datos al Sistema': 'Descargar Registros del Reloj',
    'Verificar Usuarios Reloj': 'Usuario en Reloj',
    'Sincronizar Reloj Pc': 'Sincronizar Reloj a la Pc',
    'Registro de Huellas': 'Registro de Huellas y Usuarios en Equipo',
    'Registrar Tarjetas': 'Registro de Tarjetas y Usuarios en Equipo',
    'Monitoreo': 'Monitoreo de Marcaciones en Linea',
    'Alarma': 'Activar Sonido de Alarma Reloj',
    'Monitoreo de Fotografias': 'Monitoreo de fotografias',
    'Listado de Tardanzas': 'Listado de Tardanzas',
    'Reporte de Asistencia con Marcas  Incompletas': 'Listado Marcas Erroneas',
    'Reporte de Incidencias': 'Incidencias Registradas',
    'Resumen Condensado por Mes': 'Listado de Horas Extra',
    'Reporte Semanal de Asistencia': 'Listado Semanal',
    'Reporte de Marcas de Asistencia': 'Listado de Ingreso',
    'Reporte de Marcaciones de Control': 'Listado De Marcaciones de Control',
    'Preparar Periodo de Control': 'Procesar Periodo',
    'Revisar la Data': 'Revision y Actualizacion',
    'Instalar y Registrar Driver Dispositivo': 'Confirme para efectuar',
}

# Roles whose children are rows and cells: never walked, only asked for
# their counts.
OPAQUE = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_TREE, pyatspi.ROLE_LIST}


class StepFailed(Exception):
    pass


class Session:
    def __init__(self, args):
        self.build = args.build
        self.source = args.source
        self.out = args.out
        self.scratch = args.scratch
        self.shots = 0
        self.last_shot = None
        self.step = 'inicio'
        self.processes = []
        self.demo = None

    # ---- the record of the session

    def shot(self, name):
        self.shots += 1
        path = os.path.join(self.out, '%02d-%s.png' % (self.shots, name))
        subprocess.run(['scrot', '--overwrite', path], check=True, timeout=30,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.last_shot = path
        return path

    def begin(self, step):
        self.step = step
        print('--', step, flush=True)

    def fail(self, why):
        try:
            self.shot('fallo')
        except Exception:
            pass
        raise StepFailed('%s: %s (última captura: %s)' % (self.step, why, self.last_shot))

    # ---- waiting

    def until(self, what, probe, timeout):
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                self.fail('%s no ocurrió en %d s' % (what, timeout))
            time.sleep(0.1)

    def xdotool(self, *words, timeout=30):
        try:
            return subprocess.run(['xdotool', *words], capture_output=True, text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def wait_window(self, pattern, timeout=30):
        """The id of a shown window whose title matches, once there is one.
        A program that ended meanwhile is told at once, not at the timeout."""
        deadline = time.monotonic() + timeout
        while True:
            r = self.xdotool('search', '--sync', '--onlyvisible', '--name', pattern, timeout=2)
            if r is not None and r.returncode == 0 and r.stdout.split():
                return r.stdout.split()[-1]
            if self.demo is not None and self.demo.poll() is not None:
                self.fail('la demostración terminó (código %d) sin la ventana "%s"; véase %s'
                          % (self.demo.returncode, pattern, self.demo_log))
            if time.monotonic() > deadline:
                self.fail('no apareció la ventana "%s" en %d s' % (pattern, timeout))

    def shown_windows(self, pattern):
        r = self.xdotool('search', '--onlyvisible', '--name', pattern)
        return set(r.stdout.split()) if r is not None and r.returncode == 0 else set()

    def wait_gone(self, window, pattern, timeout=30):
        self.until('el cierre de "%s"' % pattern, lambda: window not in self.shown_windows(pattern), timeout)

    def activate(self, window):
        self.xdotool('windowactivate', '--sync', window)

    # ---- what is on the screen, as the accessibility bus tells it

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            if a is not None and a.name == 'velmoralite':
                return a
        return None

    def walk(self, node, depth=0):
        yield node
        if depth > 25 or node.getRole() in OPAQUE:
            return
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from self.walk(child, depth + 1)

    def tops(self, within):
        app = self.application()
        if app is None:
            return []
        out = []
        for i in range(app.childCount):
            top = app.getChildAtIndex(i)
            if top is not None and (within is None or re.search(within, top.name or '')):
                out.append(top)
        return out

    def look(self, role, name=None, within=None):
        """A shown control of that role (and name, a pattern matched whole
        after trimming) in a window whose title matches `within`."""
        try:
            for top in self.tops(within):
                for node in self.walk(top):
                    if node.getRole() != role:
                        continue
                    if name is not None and not re.fullmatch(name, (node.name or '').strip()):
                        continue
                    if not node.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                    return node
        except Exception:
            # A window closing under the walk: asked again on the next round.
            return None
        return None

    def find(self, role, name=None, within=None, timeout=20):
        what = 'el control %s "%s"' % (role, name)
        return self.until(what, lambda: self.look(role, name, within), timeout)

    def centre(self, node):
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x + e.width // 2, e.y + e.height // 2

    # ---- a person's hands

    def click_at(self, x, y):
        self.xdotool('mousemove', '--sync', str(x), str(y))
        self.xdotool('click', '1')

    def click(self, role, name, within=None, timeout=20):
        node = self.find(role, name, within, timeout)
        self.click_at(*self.centre(node))
        return node

    def keys(self, *keys):
        self.xdotool('key', '--clearmodifiers', *keys)

    def type(self, text):
        self.xdotool('type', '--delay', '40', text)

    def close_with_escape(self, window, pattern, question=None):
        """Escape closes the window; a window that asks first (`question`,
        a pattern of the question's title) is answered yes."""
        self.activate(window)
        self.keys('Escape')
        if question is not None:
            asked = self.wait_window(question)
            self.shot('pregunta-' + slug(question))
            self.click(pyatspi.ROLE_PUSH_BUTTON, 'S[ií]', question)
            self.wait_gone(asked, question)
        self.wait_gone(window, pattern)

    # ---- the session

    def start(self):
        self.begin('gestor de ventanas')
        ready = os.path.join(self.scratch, 'wm-ready')
        self.processes.append(subprocess.Popen(
            ['openbox', '--startup', 'touch ' + ready],
            stdout=open(os.path.join(self.out, 'openbox.log'), 'w'), stderr=subprocess.STDOUT))
        self.until('el arranque del gestor de ventanas', lambda: os.path.exists(ready), 30)
        # The accessibility bus is running before the program asks for it.
        pyatspi.Registry.getDesktop(0)

        self.begin('demostración')
        env = dict(os.environ)
        env.update({
            'QT_QPA_PLATFORM': 'xcb',
            'QT_LINUX_ACCESSIBILITY_ALWAYS_ON': '1',
            'VELMORA_CONFIG': os.path.join(self.scratch, 'velmoralite.ini'),
            'VELMORA_LOCK_FOLDER': os.path.join(self.scratch, 'lock'),
        })
        os.makedirs(env['VELMORA_LOCK_FOLDER'], exist_ok=True)
        # Where `scripts/run --demo` puts it: in the (session's) home.
        self.demo_folder = os.path.join(os.environ['XDG_DATA_HOME'], 'velmoralite', 'demo')
        self.demo_log = os.path.join(self.out, 'demo.log')
        self.demo = subprocess.Popen(
            ['bash', os.path.join(self.source, 'scripts', 'demo'), self.build, self.demo_folder],
            env=env, stdin=subprocess.DEVNULL, stdout=open(self.demo_log, 'w'), stderr=subprocess.STDOUT,
            start_new_session=True)
        self.processes.append(self.demo)
        self.work = os.path.join(self.demo_folder, 'trabajo')
        self.c_root = os.path.join(self.demo_folder, 'c')

    def login(self):
        self.begin('ingreso')
        window = self.wait_window('BASICO', timeout=120)
        with open(os.path.join(self.demo_folder, 'reloj.json')) as f:
            self.on_clock = len(json.load(f)['log'])
        self.before = punches_by_date(self.work)
        self.first, self.last = period_of(self.demo_log)
        self.activate(window)
        self.shot('ingreso')
        self.click(pyatspi.ROLE_TEXT, 'Codigo de Usuario', 'BASICO')
        self.type('ADMIN')
        self.click(pyatspi.ROLE_PASSWORD_TEXT, 'Contraseña de Usuario', 'BASICO')
        self.type('demo')
        self.shot('ingreso-escrito')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Ingresar', 'BASICO')
        self.wait_gone(window, 'BASICO')
        self.main = self.wait_window('^' + MAIN_TITLE)
        self.find(pyatspi.ROLE_MENU_ITEM, 'Archivos', MAIN_TITLE)
        self.shot('menu-principal')

    def menu_titles(self):
        """The menu bar's menus: (title, its entries as (caption, enabled))."""
        bar = self.find(pyatspi.ROLE_MENU_BAR, None, MAIN_TITLE)
        menus = []
        for i in range(bar.childCount):
            title = bar.getChildAtIndex(i)
            if title is None or title.childCount == 0:
                continue
            popup = title.getChildAtIndex(0)
            entries = []
            for j in range(popup.childCount):
                item = popup.getChildAtIndex(j)
                if item is not None and item.getRole() == pyatspi.ROLE_MENU_ITEM:
                    entries.append(((item.name or '').strip(), item.getState().contains(pyatspi.STATE_ENABLED)))
            menus.append(((title.name or '').strip(), entries))
        return menus

    def choose(self, menu_title, entry):
        """Opens the menu with a click on its title and clicks the entry."""
        self.activate(self.main)
        self.click(pyatspi.ROLE_MENU_ITEM, re.escape(menu_title), MAIN_TITLE)
        item = self.find(pyatspi.ROLE_MENU_ITEM, re.escape(entry), MAIN_TITLE)
        self.shot('menu-' + slug(menu_title))
        self.click_at(*self.centre(item))

    def walk_menus(self):
        self.begin('menús')
        menus = self.menu_titles()
        if [t for t, _ in menus] [:1] != ['Archivos']:
            self.fail('la barra de menús no empieza por "Archivos": %s' % [t for t, _ in menus])
        opened = 0
        for title, entries in menus:
            for caption, enabled in entries:
                if not enabled:
                    continue
                pattern = ENTRY_WINDOWS.get(caption)
                if pattern is None:
                    self.fail('la opción habilitada "%s" abre una ventana que la sesión no conoce' % caption)
                self.begin('menú %s: %s' % (title, caption))
                self.choose(title, caption)
                window = self.wait_window(pattern)
                self.shot('abre-' + slug(caption))
                self.close_with_escape(window, pattern, ASKS_ON_CLOSING.get(pattern))
                opened += 1
        if opened < 10:
            self.fail('solo %d opciones habilitadas en los menús' % opened)
        self.shot('menus-recorridos')

    def download(self):
        self.begin('descarga')
        self.activate(self.main)
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Descargar', MAIN_TITLE)
        title = 'Descargar Registros del Reloj'
        window = self.wait_window(title)
        self.find(pyatspi.ROLE_RADIO_BUTTON, 'Reloj 1', title)
        self.shot('descarga')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Importar', title)
        self.find(pyatspi.ROLE_LABEL, 'Importacion finalizada', title, timeout=120)
        grid = self.find(pyatspi.ROLE_TABLE, None, title)
        rows = grid.queryTable().nRows
        self.shot('descarga-importada')
        if rows != self.on_clock:
            self.fail('la grilla muestra %d marcaciones y el reloj tenía %d' % (rows, self.on_clock))

        self.begin('descarga: Procesar')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Procesar', title)
        done = self.wait_window('Proceso Completado', timeout=120)
        self.find(pyatspi.ROLE_LABEL, 'Se han generado las Marcas de Asistencia.*', 'Proceso Completado')
        self.shot('descarga-procesada')
        self.activate(done)
        self.keys('Return')
        self.wait_gone(done, 'Proceso Completado')
        self.shot('descarga-memo')
        self.close_with_escape(window, title)

    def prepare_period(self):
        self.begin('periodo')
        self.choose('Reportes', 'Preparar Periodo de Control')
        title = 'Procesar Periodo'
        window = self.wait_window(title)
        self.shot('periodo')
        pickers = self.until('los dos selectores de fecha', lambda: self.date_pickers(title), 20)
        for picker, day in zip(pickers, (self.first, self.last)):
            self.type_date(picker, day)
        typed = [text_of(p) for p in pickers]
        wanted = [d.strftime('%d/%m/%Y') for d in (self.first, self.last)]
        self.shot('periodo-fechas')
        if typed != wanted:
            self.fail('los selectores muestran %s en lugar de %s' % (typed, wanted))

        self.begin('periodo: Procesar')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Procesar', title)
        notice = self.wait_window('^Aviso', timeout=180)
        self.find(pyatspi.ROLE_LABEL, 'Proceso Finalizado', '^Aviso')
        self.shot('periodo-procesado')
        self.activate(notice)
        self.keys('Return')
        self.wait_gone(notice, '^Aviso')
        self.shot('periodo-estado')
        self.close_with_escape(window, title)

    def date_pickers(self, within):
        found = []
        for top in self.tops(within):
            for node in self.walk(top):
                if node.getRole() in (pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_DATE_EDITOR) and \
                        re.fullmatch(r'\d\d/\d\d/\d{4}', text_of(node)):
                    found.append(node)
        if len(found) != 2:
            return None
        return sorted(found, key=lambda n: n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).x)

    def type_date(self, picker, day):
        e = picker.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # The day is the first part of the field: a click on it selects it,
        # and the digits typed fill the day, the month and the year in turn.
        self.click_at(e.x + 10, e.y + e.height // 2)
        self.type(day.strftime('%d%m%Y'))
        self.keys('Tab')

    def tardiness(self):
        self.begin('tardanzas')
        self.choose('Reportes', 'Listado de Tardanzas')
        title = 'Listado de Tardanzas'
        window = self.wait_window(title)
        grid = self.find(pyatspi.ROLE_TABLE, None, title)
        self.late_rows = grid_rows(grid, ('Fecha', 'Dni', 'Atraso'))
        self.shot('tardanzas')
        if not self.late_rows:
            self.fail('el listado de tardanzas está vacío')

        self.begin('tardanzas: vista previa')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Imprimir', title)
        # The preview bears the listing's printed title.
        heading = 'REPORTE DE TARDANZAS REGISTRADAS'
        preview = self.wait_window(heading, timeout=60)
        self.find(pyatspi.ROLE_PUSH_BUTTON, 'Cerrar', heading)
        self.shot('vista-previa')

        self.begin('tardanzas: imprimir a PDF')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Imprimir', heading)
        dialog = self.wait_window('^Imprimir$')
        self.shot('imprimir')
        # The dialog offers its PDF printer and a file named after the
        # listing; Enter prints.
        self.activate(dialog)
        self.keys('Return')
        self.wait_gone(dialog, '^Imprimir$')
        self.pdf = self.until('el archivo PDF', self.find_pdf, 60)
        self.shot('impreso')
        self.close_with_escape(preview, heading)

        self.begin('tardanzas: exportar')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Exportar', title)
        # Its notice is titled with the sheet's name.
        written = r'Listado de Tardanzas \.xls'
        notice = self.wait_window(written, timeout=60)
        self.find(pyatspi.ROLE_LABEL, 'Proceso Realizado', written)
        self.shot('exportado')
        self.activate(notice)
        self.keys('Return')
        self.wait_gone(notice, written)
        self.close_with_escape(window, title)

    def find_pdf(self):
        # The print dialog offers the folder the program runs in, the working
        # folder, when it lies in the home folder, as a demo's does.
        for name in os.listdir(self.work):
            path = os.path.join(self.work, name)
            if name.lower().endswith('.pdf') and os.path.getsize(path) > 0:
                return path
        return None

    def finish(self):
        self.begin('finalizar')
        self.activate(self.main)
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Finalizar', MAIN_TITLE)
        self.until('el fin de la demostración', lambda: self.demo.poll() is not None, 60)
        if self.demo.returncode != 0:
            self.fail('la demostración terminó con el código %d' % self.demo.returncode)

    # ---- what the session left

    def check(self):
        self.begin('comprobaciones')
        after = punches_by_date(self.work)
        added = sum(after.values()) - sum(self.before.values())
        if added != self.on_clock:
            self.fail('asiste ganó %d marcaciones; el reloj tenía %d' % (added, self.on_clock))
        outside = [d for d in after if after[d] != self.before.get(d, 0) and not self.first <= d <= self.last + datetime.timedelta(days=1)]
        if outside:
            self.fail('marcaciones nuevas fuera del periodo: %s' % outside[:5])

        days = set()
        with dbf.Table(os.path.join(self.c_root, 'velmora', 'temp', 'preporte.dbf'), codepage='cp1252') as t:
            for r in t:
                days.add(r.fecha)
        wanted = {self.first + datetime.timedelta(days=i) for i in range((self.last - self.first).days + 1)}
        if days != wanted:
            self.fail('preporte no cubre justo el periodo: %d días de %d' % (len(days & wanted), len(wanted)))

        xls = os.path.join(self.c_root, 'velmora', 'export', 'Listado de tardanzas.xls')
        if not os.path.exists(xls):
            self.fail('no se escribió %s' % xls)
        with open(xls, encoding='cp1252') as f:
            lines = [line for line in f.read().splitlines() if re.search(r'\d\d/\d\d/\d{4}', line)]
        # One line per late day the grid showed, with its date, DNI and delay.
        missing = [row for row in self.late_rows if not any(all(v in line for v in row) for line in lines)]
        if len(lines) != len(self.late_rows) or missing:
            self.fail('la hoja exportada tiene %d filas con fecha y la grilla mostraba %d; faltan %s'
                      % (len(lines), len(self.late_rows), missing[:3]))

        text = subprocess.run(['pdftotext', '-layout', self.pdf, '-'], capture_output=True, text=True).stdout
        if 'REPORTE DE TARDANZAS REGISTRADAS' not in text:
            self.fail('el PDF %s no lleva el título del listado' % self.pdf)
        print('PDF impreso en', self.pdf)

    def stop(self):
        # The demonstration's script waits for the program before it stops
        # its clock: the program, the clock and the script are ended together.
        for p in reversed(self.processes):
            if p.poll() is not None:
                continue
            signal_all = (lambda sig: os.killpg(p.pid, sig)) if p is self.demo else p.send_signal
            signal_all(signal.SIGTERM)
            try:
                p.wait(timeout=20)
            except subprocess.TimeoutExpired:
                signal_all(signal.SIGKILL)
                p.wait()


def slug(text):
    return re.sub(r'[^a-z0-9]+', '-', text.strip().lower()).strip('-')


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, t.characterCount).strip()
    except Exception:
        return ''


def grid_rows(grid, headings):
    """The grid's rows, each as the texts of the columns with those headings."""
    table = grid.queryTable()
    columns = {}
    for c in range(table.nColumns):
        header = table.getColumnHeader(c)
        name = (header.name if header is not None else table.getColumnDescription(c) or '').strip()
        columns.setdefault(name, c)
    if any(h not in columns for h in headings):
        raise StepFailed('la grilla no tiene las columnas %s: %s' % (headings, sorted(columns)))
    rows = []
    for r in range(table.nRows):
        rows.append(tuple((table.getAccessibleAt(r, columns[h]).name or '').strip() for h in headings))
    return rows


def punches_by_date(work):
    counts = {}
    with dbf.Table(os.path.join(work, 'asiste.dbf'), codepage='cp1252') as t:
        for r in t:
            if dbf.is_deleted(r):
                continue
            counts[r.fecha] = counts.get(r.fecha, 0) + 1
    return counts


def period_of(log):
    """The period the demonstration generated, as scripts/demo announces it."""
    with open(log, encoding='utf-8', errors='replace') as f:
        m = re.search(r'periodo del (\d{4}-\d\d-\d\d) al (\d{4}-\d\d-\d\d)', f.read())
    if not m:
        raise StepFailed('la demostración no anunció su periodo (%s)' % log)
    return (datetime.date.fromisoformat(m.group(1)), datetime.date.fromisoformat(m.group(2)))


def main():
    parser = argparse.ArgumentParser()
    for name in ('build', 'source', 'out', 'scratch'):
        parser.add_argument('--' + name, required=True)
    session = Session(parser.parse_args())
    try:
        session.start()
        session.login()
        session.walk_menus()
        session.download()
        session.prepare_period()
        session.tardiness()
        session.finish()
        session.check()
    except StepFailed as e:
        print('FALLO en', e, file=sys.stderr)
        error_log = os.path.join(getattr(session, 'work', session.scratch), 'Error.log')
        if os.path.exists(error_log):
            with open(error_log, encoding='cp1252', errors='replace') as f:
                print(f.read(), file=sys.stderr)
        return 1
    finally:
        session.stop()
    print('Sesión completa: %d capturas en %s' % (session.shots, session.out))
    return 0


if __name__ == '__main__':
    sys.exit(main())
