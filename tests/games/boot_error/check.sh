grep -q '^パッチファイル状況:  0 5$' .stderr
