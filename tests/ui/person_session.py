#!/usr/bin/python3
"""A person's session with the demonstration, driven by real input events.

Started by person_session.sh on a virtual display with a session bus. It
starts a window manager and the demonstration (scripts/demo), and then, as a
person would with mouse and keyboard: logs in, opens every enabled menu entry
and closes it with Escape, downloads the demo clock's punches and stores them
("Procesar"), prepares the period with its dates typed into the pickers, and
previews, prints to a PDF and exports the tardiness listing. Then it walks a
clerk's daily road: adds a person in the personnel editor and gives her a
photo through the file dialog; corrects a month of a demo person in the
attendance adjustment window (a punch annulled, the right one inserted with
a note, the month consolidated); prints that person's analysis ("Revisar")
to its preview, keeping the text copy; and imports a USB log it wrote.
Afterwards it reads the tables and files the session left. Every step leaves
a screenshot in the output folder; a step that does not happen in time ends
the session with a message naming it, the screenshot taken then and what the
accessibility bus told of the shown windows (fallo-accesibilidad.txt).

Windows are awaited by name with `xdotool search --sync`; where a control
sits is asked of the accessibility bus, and the pointer and the keys are
xdotool's.
"""
import argparse
import datetime
import glob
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
PERSONNEL = 'Mantenimiento personal'

# The person the clerk adds: a code and a DNI the demonstration does not use.
NEW_PERSON = {'code': '00000777', 'name': 'VALDIVIA ROJAS, ELENA', 'dni': '70777123', 'schedule': '02'}
# The note written beside a corrected punch.
NOTE = 'SALIO AL BANCO CON PERMISO'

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
        path = os.path.join(self.out, '%03d-%s.png' % (self.shots, name))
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
        try:
            self.write_tree(os.path.join(self.out, 'fallo-accesibilidad.txt'))
        except Exception:
            pass
        raise StepFailed('%s: %s (última captura: %s)' % (self.step, why, self.last_shot))

    def write_tree(self, path):
        """What the accessibility bus tells of the shown windows: where a
        control was sought and not found, the names it does have."""
        with open(path, 'w') as f:
            for top in self.tops(None):
                for node in self.walk(top):
                    if not node.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    f.write('%s "%s" %s [%s] %d,%d %dx%d\n' % (
                        node.getRoleName(), (node.name or ''), labels_of(node), text_of(node),
                        e.x, e.y, e.width, e.height))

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

    def walk_under(self, node, inside, depth=0, within_panel=False):
        """The nodes below `node`; with `inside`, only those that lie in a
        container whose name matches it."""
        if inside is None or within_panel:
            yield node
        if depth > 25 or node.getRole() in OPAQUE:
            return
        here = within_panel or (inside is not None and depth > 0 and
                                re.fullmatch(inside, (node.name or '').strip()) is not None)
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from self.walk_under(child, inside, depth + 1, here)

    def look(self, role, name=None, within=None, inside=None):
        """A shown control of that role (and name, a pattern matched whole
        after trimming, against its own name or the label that names it) in
        a window whose title matches `within`, inside a container whose name
        matches `inside`."""
        try:
            for top in self.tops(within):
                for node in self.walk_under(top, inside):
                    if node.getRole() != role:
                        continue
                    if name is not None and not re.fullmatch(name, (node.name or '').strip()) and \
                            not any(re.fullmatch(name, label) for label in labels_of(node)):
                        continue
                    if not node.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                    return node
        except Exception:
            # A window closing under the walk: asked again on the next round.
            return None
        return None

    def captioned(self, role, caption, within):
        """The control named by its caption: by its own name or label, else
        the first control of that role after a caption that names no
        control."""
        found = self.look(role, caption, within)
        if found is not None:
            return found
        label = self.look(pyatspi.ROLE_LABEL, caption, within)
        if label is None or label.parent is None:
            return None
        siblings = [label.parent.getChildAtIndex(i) for i in range(label.parent.childCount)]
        after = siblings[siblings.index(label) + 1:] if label in siblings else []
        return next((n for n in after if n is not None and n.getRole() == role), None)

    def find(self, role, name=None, within=None, timeout=20, inside=None):
        what = 'el control %s "%s"' % (role, name)
        if inside is not None:
            what += ' en "%s"' % inside
        return self.until(what, lambda: self.look(role, name, within, inside), timeout)

    def grid(self, within, headings, timeout=20):
        """The shown grid of the window whose column headings include these."""
        def probe():
            try:
                for top in self.tops(within):
                    for node in self.walk(top):
                        if node.getRole() == pyatspi.ROLE_TABLE and \
                                node.getState().contains(pyatspi.STATE_SHOWING) and \
                                all(h in grid_columns(node) for h in headings):
                            return node
            except Exception:
                return None
            return None
        return self.until('la grilla con las columnas %s' % list(headings), probe, timeout)

    def rows(self, grid, headings):
        try:
            return grid_rows(grid, headings)
        except LookupError as e:
            self.fail(str(e))

    def rows_now(self, grid, headings):
        """The rows as the grid shows them now: none while it refills."""
        try:
            return grid_rows(grid, headings)
        except Exception:
            return []

    def centre(self, node):
        e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return e.x + e.width // 2, e.y + e.height // 2

    # ---- a person's hands

    def click_at(self, x, y, times=1):
        self.xdotool('mousemove', '--sync', str(x), str(y))
        # Two clicks well inside the double-click interval make a double click.
        self.xdotool('click', '--repeat', str(times), '--delay', '80', '1')

    def on_screen(self, node, what):
        """The control's centre, which must lie on the screen: the pointer
        cannot reach a control a window placed beyond its edge."""
        x, y = self.centre(node)
        if not (0 <= x < self.screen[0] and 0 <= y < self.screen[1]):
            self.fail('%s queda fuera de la pantalla de %dx%d (centro en %d,%d)'
                      % (what, self.screen[0], self.screen[1], x, y))
        return x, y

    def click(self, role, name, within=None, timeout=20, inside=None, times=1):
        node = self.find(role, name, within, timeout, inside)
        self.click_at(*self.on_screen(node, 'el control "%s"' % name), times=times)
        return node

    def double_click(self, role, name, within=None, inside=None):
        return self.click(role, name, within, inside=inside, times=2)

    def click_cell(self, grid, row, column):
        cell = grid.queryTable().getAccessibleAt(row, column)
        if cell is None or not cell.getState().contains(pyatspi.STATE_SHOWING):
            self.fail('la fila %d de la grilla no está a la vista' % (row + 1))
        self.click_at(*self.on_screen(cell, 'la fila %d de la grilla' % (row + 1)))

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
        geometry = self.xdotool('getdisplaygeometry')
        self.screen = tuple(int(v) for v in geometry.stdout.split()[:2])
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
        # Counted before the later steps correct and import punches of their own.
        self.downloaded = punches_by_date(self.work)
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
        self.late_rows = self.rows(grid, ('Fecha', 'Dni', 'Atraso'))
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

    # ---- the daily road: a person added, a month corrected, the analysis
    # printed, a USB log brought in

    def open_personnel(self):
        self.activate(self.main)
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Personal', MAIN_TITLE)
        window = self.wait_window(PERSONNEL)
        grid = self.grid(PERSONNEL, ('Codigo', 'DNI'))
        self.until('la lista del personal', lambda: grid.queryTable().nRows > 0, 20)
        return window, grid

    def select_person(self, grid, code):
        """Clicks the person's code in the personnel list."""
        column = grid_columns(grid)['Codigo']
        table = grid.queryTable()
        row = next((r for r in range(table.nRows)
                    if (table.getAccessibleAt(r, column).name or '').strip() == code), None)
        if row is None:
            self.fail('la lista del personal no muestra el código %s' % code)
        self.click_cell(grid, row, column)

    def add_person(self):
        self.begin('personal: agregar')
        window, grid = self.open_personnel()
        self.shot('personal')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Agregar', PERSONNEL)
        title = 'Adicionar Personal'
        editor = self.wait_window(title)
        self.shot('agregar')
        for label, value in (('Codigo', NEW_PERSON['code']), ('Nombre', NEW_PERSON['name']),
                             ('DNI', NEW_PERSON['dni'])):
            self.click(pyatspi.ROLE_TEXT, label, title)
            self.type(value)
        self.click(pyatspi.ROLE_PAGE_TAB, 'Datos Laborales', title)
        # The schedule's item begins with its code: typed in the open list,
        # the code picks it.
        combo = self.click(pyatspi.ROLE_COMBO_BOX, 'Horario', title)
        self.until('la lista de horarios abierta', lambda: any(
            c is not None and c.getState().contains(pyatspi.STATE_SHOWING)
            for c in (combo.getChildAtIndex(i) for i in range(combo.childCount))), 10)
        self.type(NEW_PERSON['schedule'])
        self.keys('Return')
        self.until('el horario %s elegido' % NEW_PERSON['schedule'],
                   lambda: (self.look(pyatspi.ROLE_COMBO_BOX, 'Horario', title).name or '')
                   .startswith(NEW_PERSON['schedule'] + ' '), 10)
        self.shot('agregar-escrito')

        self.begin('personal: grabar')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Grabar', title)
        self.answer('^Confirmar', 'S[ií]')
        self.wait_gone(editor, title)
        grid = self.grid(PERSONNEL, ('Codigo', 'DNI'))
        self.until('el código %s en la lista' % NEW_PERSON['code'],
                   lambda: (NEW_PERSON['code'],) in self.rows_now(grid, ('Codigo',)), 20)
        self.shot('agregado')

        # The editor stores a photo for a person already saved: the new
        # person is edited for it.
        self.begin('personal: fotografía')
        self.photo = os.path.join(self.work, 'foto-nueva.jpg')
        # A picture of the screen as it is, in JPEG, stands for the camera's.
        subprocess.run(['scrot', '--overwrite', '--autoselect', '0,0,240,300', self.photo], check=True,
                       timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.select_person(grid, NEW_PERSON['code'])
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Editar', PERSONNEL)
        title = 'Edicion de Datos de ' + re.escape(NEW_PERSON['name'])
        editor = self.wait_window(title)
        self.find(pyatspi.ROLE_TEXT, 'DNI', title)
        self.shot('editar')
        # The photo box of the first page, inside the identification group.
        self.double_click(pyatspi.ROLE_IMAGE, None, title, inside='Datos de Identificacion +del personal')
        self.choose_file('^Abrir imagen', os.path.basename(self.photo))
        asked = self.find(pyatspi.ROLE_LABEL, 'Desea almacenar la imagen foto-nueva.jpg al Archivo personal de .*')
        self.shot('fotografia-pregunta')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'S[ií]', inside=None,
                   within=re.escape(self.top_of(asked)))
        stored = os.path.join(self.work, 'imagen', NEW_PERSON['dni'] + '.jpg')
        self.until('la foto %s' % stored, lambda: os.path.exists(stored), 20)
        self.shot('fotografia')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Salir', title)
        self.wait_gone(editor, title)
        self.close_with_escape(window, PERSONNEL)

    def adjust(self):
        self.begin('ajuste: periodo y persona')
        window, grid = self.open_personnel()
        for label, day in (('Fecha Inicio', self.first), ('Fecha Final', self.last)):
            picker = self.find(pyatspi.ROLE_SPIN_BUTTON, label, PERSONNEL)
            self.type_date(picker, day)
            shown = text_of(picker)
            if shown != day.strftime('%d-%m-%Y'):
                self.fail('"%s" muestra %s en lugar de %s' % (label, shown, day.strftime('%d-%m-%Y')))
        self.adjusted = self.person_with_punches()
        self.select_person(grid, self.adjusted)
        self.shot('ajuste-persona')

        self.begin('ajuste: abrir')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Ajustar', PERSONNEL)
        self.acknowledge('^Aviso', 'Ingresando a Modo de ajuste de datos del Periodo')
        title = 'Relacion de Asistencia de '
        adjustment = self.wait_window(title)
        punches = self.grid(title, ('Fecha', 'Hora', 'H', '..'))
        self.until('las marcas de la persona', lambda: punches.queryTable().nRows >= 4, 30)
        self.shot('ajuste')

        self.begin('ajuste: anular marca')
        rows = self.rows(punches, ('Fecha', 'Hora', '..'))
        # The second punch of the list, a punch of the first days.
        self.annulled = rows[1][:2]
        if len(self.held(self.adjusted, self.annulled)) != 1:
            self.fail('asiste no guarda una vez la marca %s %s que la lista muestra' % self.annulled)
        self.click_cell(punches, 1, grid_columns(punches)['Hora'])
        self.double_click(pyatspi.ROLE_PUSH_BUTTON, 'Anular Marca', title)
        self.answer('^Confirme', 'S[ií]', 'Desea Anular esta Marca')
        self.until('la marca %s %s en rojo ("XX")' % self.annulled,
                   lambda: (self.annulled + ('XX',)) in self.rows_now(punches, ('Fecha', 'Hora', '..')), 30)
        self.shot('ajuste-anulada')

        self.begin('ajuste: ingresar marca')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Insertar Marca', title)
        # The punch as it should have been: a few minutes off the annulled one.
        wrong = datetime.datetime.strptime(' '.join(self.annulled), '%d/%m/%Y %H:%M:%S')
        day = wrong.date()
        hour = free_minute(wrong, self.rows(punches, ('Fecha', 'Hora')))
        date_picker = self.picker(title, 'Ingresar Marca', r'\d\d/\d\d/\d{4}')
        self.type_date(date_picker, day)
        time_picker = self.picker(title, 'Ingresar Marca', r'\d\d:\d\d')
        self.type_time(time_picker, hour)
        shown = (text_of(date_picker), text_of(time_picker))
        if shown != (day.strftime('%d/%m/%Y'), hour):
            self.fail('los selectores de "Ingresar Marca" muestran %s en lugar de %s'
                      % (shown, (day.strftime('%d/%m/%Y'), hour)))
        self.shot('ajuste-nueva-marca')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Procesar', title, inside='Ingresar Marca')
        self.answer('^Confirme', 'S[ií]', 'Desea Ingresar esta nueva Marcacion')
        self.inserted = (self.annulled[0], hour + ':00')
        self.until('la marca nueva %s %s en la lista' % self.inserted,
                   lambda: self.inserted in self.rows_now(punches, ('Fecha', 'Hora')), 30)
        self.shot('ajuste-ingresada')

        self.begin('ajuste: incidencia')
        row = self.rows(punches, ('Fecha', 'Hora')).index(self.inserted)
        self.click_cell(punches, row, grid_columns(punches)['Hora'])
        note = self.until('el campo "Incidencia"', lambda: self.captioned(pyatspi.ROLE_TEXT, r'Incidencia\s*:?', title), 20)
        self.click_at(*self.on_screen(note, 'el campo "Incidencia"'))
        self.type(NOTE)
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Guardar Incidencia', title)
        self.shot('ajuste-incidencia')

        self.begin('ajuste: consolidar')
        self.double_click(pyatspi.ROLE_PUSH_BUTTON, 'Consolidar', title)
        self.answer('^Confirme para iniciar el Proceso', 'S[ií]', 'Desea Consolidar el Periodo Trabajado \\?')
        self.acknowledge('^Aviso', 'El proceso ha finalizado')
        self.wait_gone(adjustment, title)
        self.shot('ajuste-consolidado')
        self.personnel = window

    def review(self):
        """The analysis of the person just corrected, from the personnel
        window the correction left open."""
        self.begin('revisar')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Revisar', PERSONNEL)
        job = 'Resumen de Periodo Mensual'
        setup = self.wait_window(job, timeout=60)
        self.shot('revisar-impresora')
        self.activate(setup)
        self.keys('Return')
        self.wait_gone(setup, job)
        preview = self.wait_window(job, timeout=60)
        self.find(pyatspi.ROLE_PUSH_BUTTON, 'Cerrar', job)
        self.answer('^Confirme', 'S[ií]', 'Desea Mantener Una Copia del Reporte')
        self.acknowledge('^Aviso', '(?s)El Archivo se almacenara en la Carpeta .*')
        self.shot('revisar-vista-previa')
        self.close_with_escape(preview, job)
        self.close_with_escape(self.personnel, PERSONNEL)

    def usb_import(self):
        self.begin('descarga USB')
        self.usb_log = os.path.join(self.work, '1MARCAS.DAT')
        day = self.last + datetime.timedelta(days=3)
        self.usb_punches = [('00001002', day, '08:01:30'), ('00001002', day, '17:02:10'),
                            ('00001003', day, '07:58:05'), ('00001003', day, '16:31:45')]
        stored = {(r['CODPERSONA'], r['FECHA'], r['HORA']) for r in table_rows(self.work, 'asiste')}
        if any(p in stored for p in self.usb_punches):
            self.fail('asiste ya guarda marcas del archivo USB antes de importarlo')
        with open(self.usb_log, 'w', encoding='ascii', newline='') as f:
            for code, d, t in self.usb_punches:
                f.write(usb_line(int(code), d, t))
            # A user the personnel file does not hold: read, not approved.
            f.write(usb_line(987654, day, '09:00:00'))
        self.activate(self.main)
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Descarga USB', MAIN_TITLE)
        title = 'Importacion desde archivo USB'
        window = self.wait_window(title)
        self.shot('usb')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Importar', title)
        # The file dialog bears the window's title.
        self.choose_file(title, os.path.basename(self.usb_log), besides={window})
        self.find(pyatspi.ROLE_LABEL, 'Importacion finalizada', title, timeout=60)
        self.find(pyatspi.ROLE_LABEL, r'Total de Marcas grabadas +5', title)
        self.find(pyatspi.ROLE_LABEL, r'Total de Marcas aprobadas +4', title)
        self.shot('usb-importado')

        self.begin('descarga USB: Procesar')
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Procesar', title)
        self.acknowledge('Proceso Completado', 'Se han generado las Marcas de Asistencia.*', timeout=60)
        self.shot('usb-procesado')
        self.close_with_escape(window, title)

    def held(self, code, day_time):
        """The person's rows of asiste at that date and time (as the grid
        shows them, "dd/mm/yyyy" and "HH:MM:SS")."""
        day = datetime.datetime.strptime(day_time[0], '%d/%m/%Y').date()
        return [r for r in table_rows(self.work, 'asiste')
                if r['CODPERSONA'] == code and r['FECHA'] == day and r['HORA'] == day_time[1]]

    def person_with_punches(self):
        """The first person of the demo with a working month of punches."""
        counts = {}
        for r in table_rows(self.work, 'asiste'):
            if self.first <= r['FECHA'] <= self.last and r['TIPOMARCA'] == '' and r['CONTROL'] != 'XX':
                counts[r['CODPERSONA']] = counts.get(r['CODPERSONA'], 0) + 1
        for code in sorted(counts):
            if counts[code] >= 40:
                return code
        self.fail('ninguna persona tiene un mes de marcaciones: %s' % counts)

    def picker(self, within, panel, shape):
        """The picker of that panel whose text has that shape."""
        def probe():
            try:
                for top in self.tops(within):
                    for node in self.walk_under(top, re.escape(panel)):
                        if node.getRole() in (pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_DATE_EDITOR) and \
                                node.getState().contains(pyatspi.STATE_SHOWING) and \
                                re.fullmatch(shape, text_of(node)):
                            return node
            except Exception:
                return None
            return None
        return self.until('el selector %s de "%s"' % (shape, panel), probe, 20)

    def type_time(self, picker, hour):
        e = picker.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.click_at(e.x + 10, e.y + e.height // 2)
        self.type(hour.replace(':', ''))
        self.keys('Tab')

    def top_of(self, node):
        while node.parent is not None and node.parent.getRole() != pyatspi.ROLE_APPLICATION:
            node = node.parent
        return (node.name or '').strip()

    def answer(self, title, button, text=None):
        """Answers the question titled so (its text matching `text`)."""
        asked = self.wait_window(title)
        if text is not None:
            self.find(pyatspi.ROLE_LABEL, text, title)
        self.shot(slug(self.step) + '-pregunta')
        self.click(pyatspi.ROLE_PUSH_BUTTON, button, title)
        self.wait_gone(asked, title)

    def acknowledge(self, title, text, timeout=30):
        """Reads the notice titled so and closes it with Enter."""
        notice = self.wait_window(title, timeout=timeout)
        self.find(pyatspi.ROLE_LABEL, text, title)
        self.shot(slug(self.step) + '-aviso')
        self.activate(notice)
        self.keys('Return')
        self.wait_gone(notice, title)

    def choose_file(self, title, name, besides=frozenset()):
        """Types the name of a file of the folder the open dialog shows and
        opens it. `besides`: windows of the same title that are not the
        dialog."""
        dialog = self.until('el diálogo "%s"' % title,
                            lambda: next(iter(self.shown_windows(title) - set(besides)), None), 30)
        self.activate(dialog)
        self.find(pyatspi.ROLE_PUSH_BUTTON, 'Abrir|Open', title)
        self.type(name)
        self.shot('archivo-' + slug(name))
        # The name's completion list may take the first Enter.
        for _ in range(3):
            self.keys('Return')
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                if dialog not in self.shown_windows(title):
                    return
                time.sleep(0.1)
        self.fail('el diálogo "%s" no abrió %s' % (title, name))

    def finish(self):
        self.begin('finalizar')
        self.activate(self.main)
        self.click(pyatspi.ROLE_PUSH_BUTTON, 'Finalizar', MAIN_TITLE)
        self.until('el fin de la demostración', lambda: self.demo.poll() is not None, 60)
        if self.demo.returncode != 0:
            self.fail('la demostración terminó con el código %d' % self.demo.returncode)

    # ---- what the session left

    def check(self):
        self.check_download()
        self.check_tardiness()
        self.check_daily_road()

    def check_download(self):
        self.begin('comprobaciones: descarga')
        after = self.downloaded
        added = sum(after.values()) - sum(self.before.values())
        if added != self.on_clock:
            self.fail('asiste ganó %d marcaciones; el reloj tenía %d' % (added, self.on_clock))
        outside = [d for d in after if after[d] != self.before.get(d, 0) and not self.first <= d <= self.last + datetime.timedelta(days=1)]
        if outside:
            self.fail('marcaciones nuevas fuera del periodo: %s' % outside[:5])

        self.begin('comprobaciones: periodo')
        days = set()
        with dbf.Table(os.path.join(self.c_root, 'velmora', 'temp', 'preporte.dbf'), codepage='cp1252') as t:
            for r in t:
                days.add(r.fecha)
        wanted = {self.first + datetime.timedelta(days=i) for i in range((self.last - self.first).days + 1)}
        if days != wanted:
            self.fail('preporte no cubre justo el periodo: %d días de %d' % (len(days & wanted), len(wanted)))

    def check_tardiness(self):
        self.begin('comprobaciones: tardanzas')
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

    def check_daily_road(self):
        self.begin('comprobaciones: persona agregada')
        added = [r for r in table_rows(self.work, 'personal') if r['CODPERSON'] == NEW_PERSON['code']]
        wanted = {'NOMPERSON': NEW_PERSON['name'], 'DNIPERSON': NEW_PERSON['dni'], 'HORARIO': NEW_PERSON['schedule']}
        if len(added) != 1 or any(added[0][f] != v for f, v in wanted.items()):
            self.fail('personal guarda %s para el código %s; se esperaba %s'
                      % ([{f: r[f] for f in wanted} for r in added], NEW_PERSON['code'], wanted))
        stored = os.path.join(self.work, 'imagen', NEW_PERSON['dni'] + '.jpg')
        with open(stored, 'rb') as a, open(self.photo, 'rb') as b:
            if a.read() != b.read():
                self.fail('%s no es la foto elegida %s' % (stored, self.photo))

        self.begin('comprobaciones: ajuste')
        if self.held(self.adjusted, self.annulled):
            self.fail('asiste aún guarda la marca anulada %s %s de %s' % (self.annulled + (self.adjusted,)))
        inserted = self.held(self.adjusted, self.inserted)
        if len(inserted) != 1 or inserted[0]['APELLIDOS'] != 'ADMIN' or inserted[0]['CONTROL'] != 'OK':
            self.fail('asiste guarda %s para la marca ingresada %s %s; se esperaba una, del operador ADMIN'
                      % ([(r['APELLIDOS'], r['CONTROL']) for r in inserted], *self.inserted))
        day = datetime.datetime.strptime(self.inserted[0], '%d/%m/%Y').date()
        notes = [(r['DESCRIPCIO'], r['OPERADOR']) for r in table_rows(self.work, 'incidencia')
                 if r['CODPERSONA'] == self.adjusted and r['FECHA'] == day and r['HORA'] == self.inserted[1]]
        if notes != [(NOTE, 'ADMIN')]:
            self.fail('incidencia guarda %s para la marca ingresada; se esperaba %s' % (notes, [(NOTE, 'ADMIN')]))

        self.begin('comprobaciones: revisión')
        copies = glob.glob(os.path.join(self.c_root, 'velmora', 'export', '*.txt'))
        if len(copies) != 1:
            self.fail('la revisión dejó %d copias del reporte en export: %s' % (len(copies), copies))
        with open(copies[0], encoding='cp1252') as f:
            report = f.read()
        for wanted in ('REPORTE DE CONTROL DE ASISTENCIA', r'Codigo : +' + self.adjusted, NOTE):
            if not re.search(wanted, report):
                self.fail('la copia del reporte %s no lleva "%s"' % (copies[0], wanted))

        self.begin('comprobaciones: descarga USB')
        stored = {(r['CODPERSONA'], r['FECHA'], r['HORA'], r['EQUIPO']) for r in table_rows(self.work, 'asiste')}
        missing = [p for p in self.usb_punches if p + ('1',) not in stored]
        if missing:
            self.fail('asiste no guarda las marcas del archivo USB %s' % missing)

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


def labels_of(node):
    """The names of the labels that name a control."""
    names = []
    try:
        for relation in node.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
                for i in range(relation.getNTargets()):
                    names.append((relation.getTarget(i).name or '').strip())
    except Exception:
        pass
    return names


def width_of(node):
    """The control's width on the screen; None when it does not tell."""
    try:
        return node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).width
    except Exception:
        return None


def grid_columns(grid):
    """The grid's column headings (trimmed), each with its first column on
    view (a grid may hide a column headed as a shown one)."""
    table = grid.queryTable()
    columns, hidden = {}, {}
    for c in range(table.nColumns):
        header = table.getColumnHeader(c)
        name = (header.name if header is not None else table.getColumnDescription(c) or '').strip()
        widths = [width_of(header) if header is not None else None,
                  width_of(table.getAccessibleAt(0, c)) if table.nRows > 0 else None]
        shown = 0 not in widths
        (columns if shown else hidden).setdefault(name, c)
    return {**hidden, **columns}


def grid_rows(grid, headings):
    """The grid's rows, each as the texts of the columns with those headings."""
    table = grid.queryTable()
    columns = grid_columns(grid)
    if any(h not in columns for h in headings):
        raise LookupError('la grilla no tiene las columnas %s: %s' % (headings, sorted(columns)))
    rows = []
    for r in range(table.nRows):
        rows.append(tuple((table.getAccessibleAt(r, columns[h]).name or '').strip() for h in headings))
    return rows


def table_rows(work, name):
    """The table's records that are not marked deleted, each as its fields
    by name (texts trimmed)."""
    out = []
    table = dbf.Table(os.path.join(work, name + '.dbf'), codepage='cp1252')
    table.open(dbf.READ_ONLY)
    try:
        fields = table.field_names
        for r in table:
            if dbf.is_deleted(r):
                continue
            out.append({f.upper(): (r[f].strip() if isinstance(r[f], str) else r[f]) for f in fields})
    finally:
        table.close()
    return out


def free_minute(near, punches):
    """The time ("HH:MM") of near's day closest to `near` that lies more than
    ten minutes from every listed punch (("dd/mm/yyyy", "HH:MM:SS") pairs):
    the corrected punch, which the four-minute tolerance lets in beside the
    annulled one."""
    taken = []
    for d, t in punches:
        try:
            taken.append(datetime.datetime.strptime(d + ' ' + t, '%d/%m/%Y %H:%M:%S'))
        except ValueError:
            pass  # an event row's "xx" time
    near = near.replace(second=0)
    for minutes in range(10, 24 * 60, 5):
        for sign in (1, -1):
            candidate = near + sign * datetime.timedelta(minutes=minutes)
            if candidate.date() == near.date() and all(abs((candidate - p).total_seconds()) > 600 for p in taken):
                return candidate.strftime('%H:%M')
    raise StepFailed('el día %s no tiene un momento libre para una marca' % near.date())


def usb_line(user, day, hour):
    """A line of a clock's USB attendance log: the user number right-aligned
    in nine characters, a tab, the date and the time, then the clock's own
    fields."""
    return '%9d\t%s %s\t1\t0\t1\t0\r\n' % (user, day.isoformat(), hour)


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
        session.add_person()
        session.adjust()
        session.review()
        session.usb_import()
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
