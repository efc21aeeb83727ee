#!/usr/bin/env python3
"""desktop.py text|ui|photo [FOLDER]: the benchmark's changing windows on $DISPLAY.

text: lines of a licence written to standard output, 300 a second, as a busy log scrolls by (run
in an xterm). ui: a window of small widgets (labels, progress bars, check boxes, scales) of which a few change
every 30 ms, as a busy dialog does. photo: a window at the top left corner showing the PNG photos in
FOLDER one after the other, a new one every 100 ms (photos of the screen's size fill it); a byte
is added to FOLDER/shown for each photo drawn."""
import glob
import random
import sys
import time
import tkinter as tk
from tkinter import ttk


def ui(root):
    random.seed(7)
    frame = ttk.Frame(root, padding=8)
    frame.grid()
    widgets = []
    for row in range(16):
        for column in range(6):
            kind = (row + column) % 4
            if kind == 0:
                w = ttk.Label(frame, text="value %d" % (row * 6 + column), width=14)
            elif kind == 1:
                w = ttk.Progressbar(frame, length=120, maximum=100)
            elif kind == 2:
                v = tk.IntVar()
                w = ttk.Checkbutton(frame, text="option %d" % column, variable=v)
                w.var = v
            else:
                w = ttk.Scale(frame, from_=0, to=100, length=120)
            w.grid(row=row, column=column, padx=6, pady=4, sticky="w")
            widgets.append((kind, w))

    def change():
        for _ in range(3):
            kind, w = random.choice(widgets)
            if kind == 0:
                w.configure(text="value %d" % random.randint(0, 99999))
            elif kind == 1:
                w.configure(value=random.randint(0, 100))
            elif kind == 2:
                w.var.set(1 - w.var.get())
            else:
                w.set(random.randint(0, 100))
        root.after(30, change)

    change()


def photo(root, folder):
    images = [tk.PhotoImage(file=path) for path in sorted(glob.glob(folder + "/*.png"))]
    label = tk.Label(root, borderwidth=0)
    label.pack()
    state = {"at": 0}
    # One byte per photo shown, so that the benchmark knows how many there were to send.
    shown = open(folder + "/shown", "ab", buffering=0)

    def show():
        label.configure(image=images[state["at"] % len(images)])
        root.update_idletasks()
        shown.write(b".")
        state["at"] += 1
        root.after(100, show)

    show()


def text():
    lines = open("/usr/share/common-licenses/GPL-3").read().splitlines()
    at = 0
    while True:
        for _ in range(3):
            sys.stdout.write(lines[at % len(lines)] + "\n")
            at += 1
        sys.stdout.flush()
        time.sleep(0.01)


def main():
    if sys.argv[1] == "text":
        text()
    root = tk.Tk()
    if sys.argv[1] == "ui":
        root.geometry("+100+100")
        ui(root)
    else:
        root.geometry("+0+0")
        photo(root, sys.argv[2])
    root.mainloop()


main()
