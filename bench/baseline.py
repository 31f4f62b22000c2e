# The Python stack of a downloader like this one: tkinter with yt_dlp and
# Pillow imported, opening the same bare window.
import tkinter

import PIL.Image  # noqa: F401
import PIL.ImageTk  # noqa: F401
import yt_dlp  # noqa: F401

root = tkinter.Tk()
root.title("Baseline")
root.geometry("640x680")
root.mainloop()
