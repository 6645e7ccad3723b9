#!/usr/bin/env python3
"""Writes the help pages (Japanese HTML) from pages.txt and menus.txt.

    make_help.py <source folder> <output folder>

The output folder gets the documents the help menu opens (Kiv21.html,
用語解説.html, 解説.html) and Help/ with one page per dialog (D<template>.htm),
per menu item (M<command>.htm), the main window (D00128.htm) and the index
(Index.htm), the names the program's help lookup asks for.
"""
import html
import os
import sys

STYLE = """body { font-family: sans-serif; max-width: 48em; margin: 1em auto; padding: 0 1em; line-height: 1.6; }
h1 { font-size: 1.4em; border-bottom: 1px solid #888; }
h2 { font-size: 1.15em; }
dt { font-weight: bold; margin-top: 0.5em; }
.nav { font-size: 0.9em; }
.caution { border: 2px solid #c00; padding: 0.5em; }
"""


def page(title, body, up):
    nav = (f'<p class="nav"><a href="{up}Help/Index.htm">目次</a> | '
           f'<a href="{up}用語解説.html">用語の説明</a> | '
           f'<a href="{up}解説.html">航海マニュアル</a></p>')
    return ('<!DOCTYPE html>\n<html lang="ja" xmlns="http://www.w3.org/1999/xhtml">\n<head>\n'
            '<meta charset="utf-8"/>\n'
            f'<title>{html.escape(title)} - new kiv2 ヘルプ</title>\n'
            f'<link rel="stylesheet" href="{up}Help/style.css"/>\n</head>\n<body>\n'
            f'{nav}\n<h1>{html.escape(title)}</h1>\n{body}\n</body>\n</html>\n')


def read_menus(path):
    menus = []  # (menu, [(id, item, text)])
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if not line or line.startswith('#'):
                continue
            ident, menu, item, text = line.split('|', 3)
            if not menus or menus[-1][0] != menu:
                menus.append((menu, []))
            menus[-1][1].append((int(ident), item, text))
    return menus


def read_pages(path):
    pages = []  # (file, title, body lines)
    with open(path, encoding='utf-8') as f:
        for line in f:
            line = line.rstrip('\n')
            if line.startswith('@@ '):
                name, title = line[3:].split(' | ', 1)
                pages.append((name.strip(), title.strip(), []))
            elif pages:
                pages[-1][2].append(line)
    return pages


def write(out, name, text):
    path = os.path.join(out, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main():
    source, out = sys.argv[1], sys.argv[2]
    menus = read_menus(os.path.join(source, 'menus.txt'))
    listing = []
    for menu, items in menus:
        listing.append(f'<h3>{html.escape(menu)}</h3>\n<ul>')
        for ident, item, _ in items:
            listing.append(f'<li><a href="M{ident:05d}.htm">{html.escape(item)}</a></li>')
        listing.append('</ul>')
    for name, title, body in read_pages(os.path.join(source, 'pages.txt')):
        text = '\n'.join(body).strip().replace('@MENUS@', '\n'.join(listing))
        write(out, name, page(title, text, '../' if name.startswith('Help/') else ''))
    for menu, items in menus:
        for ident, item, text in items:
            body = (f'<p>メニュー「{html.escape(menu)}」の項目です。</p>\n<p>{text}</p>\n'
                    '<p><a href="D00128.htm">メインウィンドウとメニューの一覧</a></p>')
            write(out, f'Help/M{ident:05d}.htm', page(item, body, '../'))
    write(out, 'Help/style.css', STYLE)
    return 0


if __name__ == '__main__':
    sys.exit(main())
