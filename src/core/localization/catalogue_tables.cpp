// The built-in translations. Keys are whole English texts exactly as the
// interface writes them; the product name stays in Latin letters.
#include "core/localization/catalogue_tables.h"

namespace ov::catalogue {
namespace {

// Wraps each key and translation in QStringLiteral, which builds the QString's character data at
// compile time, so the argument has to be a string literal and not a variable or a runtime
// expression. A value's language comes only from its position in the row, following the column
// order below: for "File", index 0 is the Hindi text, index 4 is the German "Datei" and index 10
// is the Arabic text. Leaving out a value in the middle would still compile but would move each
// later text into the wrong language. The macro is undefined after the last table, so its
// one-letter name cannot clash with later code.
#define S(text) QStringLiteral(text)

// Columns: hi, bn, es, fr, de, pt, ru, ja, ko, zh_CN, ar.

// Menu titles, tool and symmetry options, library, export and help entries.
const Row BASE_TRANSLATIONS[] = {
    {S("File"), {S("फ़ाइल"), S("ফাইল"), S("Archivo"), S("Fichier"), S("Datei"), S("Arquivo"), S("Файл"), S("ファイル"), S("파일"), S("文件"), S("ملف")}},
    {S("Tools"), {S("उपकरण"), S("সরঞ্জাম"), S("Herramientas"), S("Outils"), S("Werkzeuge"), S("Ferramentas"), S("Инструменты"), S("ツール"), S("도구"), S("工具"), S("الأدوات")}},
    {S("Edit"), {S("संपादन"), S("সম্পাদনা"), S("Editar"), S("Édition"), S("Bearbeiten"), S("Editar"), S("Правка"), S("編集"), S("편집"), S("编辑"), S("تحرير")}},
    {S("View"), {S("दृश्य"), S("দৃশ্য"), S("Ver"), S("Affichage"), S("Ansicht"), S("Exibir"), S("Вид"), S("表示"), S("보기"), S("视图"), S("عرض")}},
    {S("Playback"), {S("प्लेबैक"), S("প্লেব্যাক"), S("Reproducción"), S("Lecture"), S("Wiedergabe"), S("Reprodução"), S("Воспроизведение"), S("再生"), S("재생"), S("播放"), S("التشغيل")}},
    {S("Layers"), {S("परतें"), S("স্তরসমূহ"), S("Capas"), S("Calques"), S("Ebenen"), S("Camadas"), S("Слои"), S("レイヤー"), S("레이어"), S("图层"), S("الطبقات")}},
    {S("Animation"), {S("एनिमेशन"), S("অ্যানিমেশন"), S("Animación"), S("Animation"), S("Animation"), S("Animação"), S("Анимация"), S("アニメーション"), S("애니메이션"), S("动画"), S("الرسوم المتحركة")}},
    {S("Colour"), {S("रंग"), S("রং"), S("Color"), S("Couleur"), S("Farbe"), S("Cor"), S("Цвет"), S("カラー"), S("색상"), S("颜色"), S("اللون")}},
    {S("Creative"), {S("रचनात्मक"), S("সৃজনশীল"), S("Creativo"), S("Création"), S("Kreativ"), S("Criativo"), S("Творчество"), S("クリエイティブ"), S("크리에이티브"), S("创意"), S("إبداعي")}},
    {S("Export"), {S("निर्यात"), S("রপ্তানি"), S("Exportar"), S("Exporter"), S("Export"), S("Exportar"), S("Экспорт"), S("書き出し"), S("내보내기"), S("导出"), S("تصدير")}},
    {S("Preferences"), {S("प्राथमिकताएँ"), S("পছন্দসমূহ"), S("Preferencias"), S("Préférences"), S("Einstellungen"), S("Preferências"), S("Настройки"), S("環境設定"), S("환경설정"), S("首选项"), S("التفضيلات")}},
    {S("Help"), {S("सहायता"), S("সাহায্য"), S("Ayuda"), S("Aide"), S("Hilfe"), S("Ajuda"), S("Справка"), S("ヘルプ"), S("도움말"), S("帮助"), S("مساعدة")}},
    {S("Interface Language"), {S("इंटरफ़ेस भाषा"), S("ইন্টারফেসের ভাষা"), S("Idioma de la interfaz"), S("Langue de l'interface"), S("Oberflächensprache"), S("Idioma da interface"), S("Язык интерфейса"), S("表示言語"), S("인터페이스 언어"), S("界面语言"), S("لغة الواجهة")}},
    {S("Workspace Windows"), {S("कार्यक्षेत्र विंडो"), S("কর্মক্ষেত্রের উইন্ডো"), S("Ventanas del espacio de trabajo"), S("Fenêtres d'espace de travail"), S("Arbeitsbereichsfenster"), S("Janelas do espaço de trabalho"), S("Окна рабочей области"), S("ワークスペースウィンドウ"), S("작업 공간 창"), S("工作区窗口"), S("نوافذ مساحة العمل")}},
    {S("Tool"), {S("उपकरण"), S("সরঞ্জাম"), S("Herramienta"), S("Outil"), S("Werkzeug"), S("Ferramenta"), S("Инструмент"), S("ツール"), S("도구"), S("工具"), S("أداة")}},
    {S("Canvas"), {S("कैनवास"), S("ক্যানভাস"), S("Lienzo"), S("Toile"), S("Leinwand"), S("Tela"), S("Холст"), S("キャンバス"), S("캔버스"), S("画布"), S("اللوحة")}},
    {S("Selection and shape"), {S("चयन और आकृति"), S("নির্বাচন ও আকৃতি"), S("Selección y forma"), S("Sélection et forme"), S("Auswahl und Form"), S("Seleção e forma"), S("Выделение и фигура"), S("選択と図形"), S("선택 및 도형"), S("选区与形状"), S("التحديد والشكل")}},
    {S("Transform mode"), {S("रूपांतरण मोड"), S("রূপান্তর মোড"), S("Modo de transformación"), S("Mode de transformation"), S("Transformationsmodus"), S("Modo de transformação"), S("Режим трансформации"), S("変形モード"), S("변형 모드"), S("变换模式"), S("وضع التحويل")}},
    {S("Clear Selection"), {S("चयन साफ़ करें"), S("নির্বাচন মুছুন"), S("Borrar selección"), S("Effacer la sélection"), S("Auswahl aufheben"), S("Limpar seleção"), S("Снять выделение"), S("選択を解除"), S("선택 해제"), S("清除选区"), S("مسح التحديد")}},
    {S("Flip Horizontal"), {S("क्षैतिज पलटें"), S("আনুভূমিকভাবে উল্টান"), S("Voltear horizontalmente"), S("Retourner horizontalement"), S("Horizontal spiegeln"), S("Espelhar horizontalmente"), S("Отразить по горизонтали"), S("左右反転"), S("수평 뒤집기"), S("水平翻转"), S("قلب أفقي")}},
    {S("Flip Vertical"), {S("लंबवत पलटें"), S("উল্লম্বভাবে উল্টান"), S("Voltear verticalmente"), S("Retourner verticalement"), S("Vertikal spiegeln"), S("Espelhar verticalmente"), S("Отразить по вертикали"), S("上下反転"), S("수직 뒤집기"), S("垂直翻转"), S("قلب عمودي")}},
    {S("Rotate CCW"), {S("वामावर्त घुमाएँ"), S("ঘড়ির কাঁটার বিপরীতে ঘোরান"), S("Girar a la izquierda"), S("Rotation antihoraire"), S("Gegen den Uhrzeigersinn drehen"), S("Girar no sentido anti-horário"), S("Повернуть против часовой стрелки"), S("反時計回りに回転"), S("시계 반대 방향 회전"), S("逆时针旋转"), S("تدوير عكس عقارب الساعة")}},
    {S("Rotate CW"), {S("दक्षिणावर्त घुमाएँ"), S("ঘড়ির কাঁটার দিকে ঘোরান"), S("Girar a la derecha"), S("Rotation horaire"), S("Im Uhrzeigersinn drehen"), S("Girar no sentido horário"), S("Повернуть по часовой стрелке"), S("時計回りに回転"), S("시계 방향 회전"), S("顺时针旋转"), S("تدوير مع عقارب الساعة")}},
    {S("Crop Active Layer to Selection"), {S("सक्रिय परत को चयन तक काटें"), S("সক্রিয় স্তর নির্বাচন পর্যন্ত ছাঁটুন"), S("Recortar capa activa a la selección"), S("Recadrer le calque actif sur la sélection"), S("Aktive Ebene auf Auswahl zuschneiden"), S("Recortar camada ativa para a seleção"), S("Обрезать активный слой по выделению"), S("アクティブレイヤーを選択範囲で切り抜き"), S("활성 레이어를 선택 영역으로 자르기"), S("将活动图层裁剪到选区"), S("قص الطبقة النشطة إلى التحديد")}},
    {S("Symmetry"), {S("समरूपता"), S("প্রতিসাম্য"), S("Simetría"), S("Symétrie"), S("Symmetrie"), S("Simetria"), S("Симметрия"), S("対称"), S("대칭"), S("对称"), S("التناظر")}},
    {S("X symmetry"), {S("X समरूपता"), S("X প্রতিসাম্য"), S("Simetría X"), S("Symétrie X"), S("X-Symmetrie"), S("Simetria X"), S("Симметрия по X"), S("X軸対称"), S("X 대칭"), S("X 轴对称"), S("تناظر X")}},
    {S("Y symmetry"), {S("Y समरूपता"), S("Y প্রতিসাম্য"), S("Simetría Y"), S("Symétrie Y"), S("Y-Symmetrie"), S("Simetria Y"), S("Симметрия по Y"), S("Y軸対称"), S("Y 대칭"), S("Y 轴对称"), S("تناظر Y")}},
    {S("Radial symmetry"), {S("त्रिज्य समरूपता"), S("রেডিয়াল প্রতিসাম্য"), S("Simetría radial"), S("Symétrie radiale"), S("Radiale Symmetrie"), S("Simetria radial"), S("Радиальная симметрия"), S("放射対称"), S("방사형 대칭"), S("径向对称"), S("تناظر شعاعي")}},
    {S("Radial copies"), {S("त्रिज्य प्रतियाँ"), S("রেডিয়াল অনুলিপি"), S("Copias radiales"), S("Copies radiales"), S("Radiale Kopien"), S("Cópias radiais"), S("Радиальные копии"), S("放射コピー数"), S("방사형 복사본"), S("径向副本"), S("نسخ شعاعية")}},
    {S("Pose & Shape Library"), {S("मुद्रा और आकृति लाइब्रेरी"), S("ভঙ্গি ও আকৃতি লাইব্রেরি"), S("Biblioteca de poses y formas"), S("Bibliothèque de poses et de formes"), S("Posen- und Formenbibliothek"), S("Biblioteca de poses e formas"), S("Библиотека поз и фигур"), S("ポーズと図形のライブラリ"), S("포즈 및 도형 라이브러리"), S("姿势与形状库"), S("مكتبة الوضعيات والأشكال")}},
    {S("My Poses"), {S("मेरी मुद्राएँ"), S("আমার ভঙ্গি"), S("Mis poses"), S("Mes poses"), S("Meine Posen"), S("Minhas poses"), S("Мои позы"), S("マイポーズ"), S("내 포즈"), S("我的姿势"), S("وضعياتي")}},
    {S("My Shapes"), {S("मेरी आकृतियाँ"), S("আমার আকৃতি"), S("Mis formas"), S("Mes formes"), S("Meine Formen"), S("Minhas formas"), S("Мои фигуры"), S("マイ図形"), S("내 도형"), S("我的形状"), S("أشكالي")}},
    {S("Import Images"), {S("छवियाँ आयात करें"), S("ছবি আমদানি করুন"), S("Importar imágenes"), S("Importer des images"), S("Bilder importieren"), S("Importar imagens"), S("Импорт изображений"), S("画像を読み込む"), S("이미지 가져오기"), S("导入图像"), S("استيراد الصور")}},
    {S("Import"), {S("आयात"), S("আমদানি"), S("Importar"), S("Importer"), S("Importieren"), S("Importar"), S("Импорт"), S("読み込み"), S("가져오기"), S("导入"), S("استيراد")}},
    {S("Export Library"), {S("लाइब्रेरी निर्यात करें"), S("লাইব্রেরি রপ্তানি করুন"), S("Exportar biblioteca"), S("Exporter la bibliothèque"), S("Bibliothek exportieren"), S("Exportar biblioteca"), S("Экспорт библиотеки"), S("ライブラリを書き出し"), S("라이브러리 내보내기"), S("导出库"), S("تصدير المكتبة")}},
    {S("Apply"), {S("लागू करें"), S("প্রয়োগ করুন"), S("Aplicar"), S("Appliquer"), S("Anwenden"), S("Aplicar"), S("Применить"), S("適用"), S("적용"), S("应用"), S("تطبيق")}},
    {S("Delete"), {S("हटाएँ"), S("মুছুন"), S("Eliminar"), S("Supprimer"), S("Löschen"), S("Excluir"), S("Удалить"), S("削除"), S("삭제"), S("删除"), S("حذف")}},
    {S("Refresh"), {S("ताज़ा करें"), S("রিফ্রেশ করুন"), S("Actualizar"), S("Actualiser"), S("Aktualisieren"), S("Atualizar"), S("Обновить"), S("更新"), S("새로 고침"), S("刷新"), S("تحديث")}},
    {S("Search poses and shapes"), {S("मुद्राएँ और आकृतियाँ खोजें"), S("ভঙ্গি ও আকৃতি খুঁজুন"), S("Buscar poses y formas"), S("Rechercher des poses et des formes"), S("Posen und Formen suchen"), S("Pesquisar poses e formas"), S("Поиск поз и фигур"), S("ポーズと図形を検索"), S("포즈 및 도형 검색"), S("搜索姿势和形状"), S("البحث في الوضعيات والأشكال")}},
    {S("Current Frame PNG"), {S("वर्तमान फ़्रेम PNG"), S("বর্তমান ফ্রেম PNG"), S("Fotograma actual PNG"), S("Image actuelle en PNG"), S("Aktuelles Bild als PNG"), S("Quadro atual em PNG"), S("Текущий кадр PNG"), S("現在のフレーム PNG"), S("현재 프레임 PNG"), S("当前帧 PNG"), S("الإطار الحالي PNG")}},
    {S("PNG Sequence"), {S("PNG अनुक्रम"), S("PNG সিকোয়েন্স"), S("Secuencia PNG"), S("Séquence PNG"), S("PNG-Sequenz"), S("Sequência PNG"), S("Последовательность PNG"), S("PNG 連番"), S("PNG 시퀀스"), S("PNG 序列"), S("تسلسل PNG")}},
    {S("MP4 Movie"), {S("MP4 वीडियो"), S("MP4 ভিডিও"), S("Película MP4"), S("Film MP4"), S("MP4-Film"), S("Filme MP4"), S("Видео MP4"), S("MP4 動画"), S("MP4 동영상"), S("MP4 影片"), S("فيلم MP4")}},
    {S("Animated GIF"), {S("एनिमेटेड GIF"), S("অ্যানিমেটেড GIF"), S("GIF animado"), S("GIF animé"), S("Animiertes GIF"), S("GIF animado"), S("Анимированный GIF"), S("アニメーション GIF"), S("애니메이션 GIF"), S("GIF 动画"), S("صورة GIF متحركة")}},
    {S("Lottie JSON"), {S("Lottie JSON"), S("Lottie JSON"), S("Lottie JSON"), S("Lottie JSON"), S("Lottie JSON"), S("Lottie JSON"), S("Lottie JSON"), S("Lottie JSON 形式"), S("Lottie JSON 형식"), S("Lottie JSON 格式"), S("Lottie JSON")}},
    {S("WebGL HTML5"), {S("WebGL HTML5"), S("WebGL HTML5"), S("WebGL HTML5"), S("WebGL HTML5"), S("WebGL HTML5"), S("WebGL HTML5"), S("WebGL HTML5"), S("WebGL HTML5 形式"), S("WebGL HTML5 형식"), S("WebGL HTML5 格式"), S("WebGL HTML5")}},
    {S("Application Preferences"), {S("एप्लिकेशन प्राथमिकताएँ"), S("অ্যাপ্লিকেশনের পছন্দসমূহ"), S("Preferencias de la aplicación"), S("Préférences de l'application"), S("Programmeinstellungen"), S("Preferências do aplicativo"), S("Настройки приложения"), S("アプリケーションの環境設定"), S("응용 프로그램 환경설정"), S("应用程序首选项"), S("تفضيلات التطبيق")}},
    {S("Shortcut Help"), {S("शॉर्टकट सहायता"), S("শর্টকাট সাহায্য"), S("Ayuda de atajos"), S("Aide des raccourcis"), S("Tastenkürzel-Hilfe"), S("Ajuda de atalhos"), S("Справка по сочетаниям клавиш"), S("ショートカットヘルプ"), S("단축키 도움말"), S("快捷键帮助"), S("مساعدة الاختصارات")}},
    {S("About Ombrevale 2D"), {S("Ombrevale 2D के बारे में"), S("Ombrevale 2D সম্পর্কে"), S("Acerca de Ombrevale 2D"), S("À propos d'Ombrevale 2D"), S("Über Ombrevale 2D"), S("Sobre o Ombrevale 2D"), S("О программе Ombrevale 2D"), S("Ombrevale 2D について"), S("Ombrevale 2D 정보"), S("关于 Ombrevale 2D"), S("حول Ombrevale 2D")}},
    {S("Play"), {S("चलाएँ"), S("চালান"), S("Reproducir"), S("Lire"), S("Abspielen"), S("Reproduzir"), S("Воспроизвести"), S("再生"), S("재생"), S("播放"), S("تشغيل")}},
    {S("Next"), {S("अगला"), S("পরবর্তী"), S("Siguiente"), S("Suivant"), S("Weiter"), S("Próximo"), S("Далее"), S("次へ"), S("다음"), S("下一个"), S("التالي")}},
    {S("Frame"), {S("फ़्रेम")}},
    {S("Brush preset"), {S("ब्रश प्रीसेट"), S("ব্রাশ প্রিসেট"), S("Preajuste de pincel"), S("Préréglage de pinceau"), S("Pinselvorgabe"), S("Predefinição de pincel"), S("Набор кисти"), S("ブラシプリセット"), S("브러시 사전 설정"), S("画笔预设"), S("إعداد الفرشاة المسبق")}},
    {S("Size"), {S("आकार"), S("আকার"), S("Tamaño"), S("Taille"), S("Größe"), S("Tamanho"), S("Размер"), S("サイズ"), S("크기"), S("大小"), S("الحجم")}},
    {S("Drawing Color"), {S("चित्रण रंग"), S("আঁকার রং"), S("Color de dibujo"), S("Couleur de dessin"), S("Zeichenfarbe"), S("Cor de desenho"), S("Цвет рисования"), S("描画色"), S("그리기 색상"), S("绘图颜色"), S("لون الرسم")}},
    {S("Eyedropper"), {S("आईड्रॉपर"), S("আইড্রপার"), S("Cuentagotas"), S("Pipette"), S("Pipette"), S("Conta-gotas"), S("Пипетка"), S("スポイト"), S("스포이트"), S("吸管"), S("القطارة")}},
    {S("Fill Brush"), {S("भराव ब्रश")}},
    {S("Tablet response"), {S("टैबलेट प्रतिक्रिया")}},
    {S("Canvas Color"), {S("कैनवास रंग"), S("ক্যানভাসের রং"), S("Color del lienzo"), S("Couleur de la toile"), S("Leinwandfarbe"), S("Cor da tela"), S("Цвет холста"), S("キャンバスの色"), S("캔버스 색상"), S("画布颜色"), S("لون اللوحة")}},
    {S("Transparent"), {S("पारदर्शी"), S("স্বচ্ছ"), S("Transparente"), S("Transparent"), S("Transparent"), S("Transparente"), S("Прозрачный"), S("透明"), S("투명"), S("透明"), S("شفاف")}},
};

// Appearance, workspace layouts, pen curve commands and tool names.
const Row EXTRA_TRANSLATIONS[] = {
    {S("Appearance"), {S("रूप"), S("চেহারা"), S("Apariencia"), S("Apparence"), S("Erscheinungsbild"), S("Aparência"), S("Оформление"), S("外観"), S("모양"), S("外观"), S("المظهر")}},
    {S("Dark"), {S("गहरा"), S("গাঢ়"), S("Oscuro"), S("Sombre"), S("Dunkel"), S("Escuro"), S("Тёмная"), S("ダーク"), S("어둡게"), S("深色"), S("داكن")}},
    {S("Light"), {S("हल्का"), S("হালকা"), S("Claro"), S("Clair"), S("Hell"), S("Claro"), S("Светлая"), S("ライト"), S("밝게"), S("浅色"), S("فاتح")}},
    {S("System"), {S("सिस्टम"), S("সিস্টেম"), S("Sistema"), S("Système"), S("System"), S("Sistema"), S("Системная"), S("システム"), S("시스템"), S("系统"), S("النظام")}},
    {S("Workspace Layout"), {S("कार्यक्षेत्र लेआउट"), S("কর্মক্ষেত্রের বিন্যাস"), S("Diseño del espacio de trabajo"), S("Disposition de l'espace de travail"), S("Arbeitsbereich-Layout"), S("Layout do espaço de trabalho"), S("Макет рабочей области"), S("ワークスペースのレイアウト"), S("작업 공간 레이아웃"), S("工作区布局"), S("تخطيط مساحة العمل")}},
    {S("Compact Workspace"), {S("संक्षिप्त कार्यक्षेत्र"), S("সংক্ষিপ্ত কর্মক্ষেত্র"), S("Espacio de trabajo compacto"), S("Espace de travail compact"), S("Kompakter Arbeitsbereich"), S("Espaço de trabalho compacto"), S("Компактная рабочая область"), S("コンパクトワークスペース"), S("간결한 작업 공간"), S("紧凑工作区"), S("مساحة عمل مدمجة")}},
    {S("Drawing Workspace"), {S("चित्रण कार्यक्षेत्र"), S("আঁকার কর্মক্ষেত্র"), S("Espacio de dibujo"), S("Espace de dessin"), S("Zeichen-Arbeitsbereich"), S("Espaço de desenho"), S("Рабочая область рисования"), S("描画ワークスペース"), S("그리기 작업 공간"), S("绘图工作区"), S("مساحة عمل الرسم")}},
    {S("Animation Workspace"), {S("एनिमेशन कार्यक्षेत्र"), S("অ্যানিমেশন কর্মক্ষেত্র"), S("Espacio de animación"), S("Espace d'animation"), S("Animations-Arbeitsbereich"), S("Espaço de animação"), S("Рабочая область анимации"), S("アニメーションワークスペース"), S("애니메이션 작업 공간"), S("动画工作区"), S("مساحة عمل الرسوم المتحركة")}},
    {S("Clean-Up Workspace"), {S("क्लीन-अप कार्यक्षेत्र"), S("ক্লিন-আপ কর্মক্ষেত্র"), S("Espacio de limpieza"), S("Espace de nettoyage"), S("Clean-up-Arbeitsbereich"), S("Espaço de limpeza"), S("Рабочая область чистки"), S("クリーンアップワークスペース"), S("클린업 작업 공간"), S("清稿工作区"), S("مساحة عمل التنظيف")}},
    {S("Pen Curve"), {S("पेन वक्र"), S("পেন বক্ররেখা"), S("Curva de pluma"), S("Courbe à la plume"), S("Stiftkurve"), S("Curva de caneta"), S("Кривая пером"), S("ペンカーブ"), S("펜 곡선"), S("钢笔曲线"), S("منحنى القلم")}},
    {S("Pen Curve Tool"), {S("पेन वक्र उपकरण"), S("পেন বক্ররেখা সরঞ্জাম"), S("Herramienta de curva de pluma"), S("Outil courbe à la plume"), S("Stiftkurven-Werkzeug"), S("Ferramenta de curva de caneta"), S("Инструмент «Кривая пером»"), S("ペンカーブツール"), S("펜 곡선 도구"), S("钢笔曲线工具"), S("أداة منحنى القلم")}},
    {S("Commit Pen Curve"), {S("पेन वक्र लागू करें"), S("পেন বক্ররেখা প্রয়োগ করুন"), S("Confirmar curva de pluma"), S("Valider la courbe à la plume"), S("Stiftkurve übernehmen"), S("Confirmar curva de caneta"), S("Применить кривую пером"), S("ペンカーブを確定"), S("펜 곡선 확정"), S("提交钢笔曲线"), S("اعتماد منحنى القلم")}},
    {S("Close and Commit Pen Curve"), {S("पेन वक्र बंद करके लागू करें"), S("পেন বক্ররেখা বন্ধ করে প্রয়োগ করুন"), S("Cerrar y confirmar curva de pluma"), S("Fermer et valider la courbe à la plume"), S("Stiftkurve schließen und übernehmen"), S("Fechar e confirmar curva de caneta"), S("Замкнуть и применить кривую пером"), S("ペンカーブを閉じて確定"), S("펜 곡선 닫고 확정"), S("闭合并提交钢笔曲线"), S("إغلاق منحنى القلم واعتماده")}},
    {S("Delete Pen Curve Point"), {S("पेन वक्र बिंदु हटाएँ"), S("পেন বক্ররেখার বিন্দু মুছুন"), S("Eliminar punto de curva de pluma"), S("Supprimer le point de la courbe"), S("Stiftkurvenpunkt löschen"), S("Excluir ponto da curva de caneta"), S("Удалить точку кривой пером"), S("ペンカーブの点を削除"), S("펜 곡선 점 삭제"), S("删除钢笔曲线点"), S("حذف نقطة منحنى القلم")}},
    {S("Cancel Pen Curve"), {S("पेन वक्र रद्द करें"), S("পেন বক্ররেখা বাতিল করুন"), S("Cancelar curva de pluma"), S("Annuler la courbe à la plume"), S("Stiftkurve abbrechen"), S("Cancelar curva de caneta"), S("Отменить кривую пером"), S("ペンカーブを取り消し"), S("펜 곡선 취소"), S("取消钢笔曲线"), S("إلغاء منحنى القلم")}},
    {S("New"), {S("नया"), S("নতুন"), S("Nuevo"), S("Nouveau"), S("Neu"), S("Novo"), S("Создать"), S("新規"), S("새로 만들기"), S("新建"), S("جديد")}},
    {S("Open"), {S("खोलें"), S("খুলুন"), S("Abrir"), S("Ouvrir"), S("Öffnen"), S("Abrir"), S("Открыть"), S("開く"), S("열기"), S("打开"), S("فتح")}},
    {S("Save"), {S("सहेजें"), S("সংরক্ষণ করুন"), S("Guardar"), S("Enregistrer"), S("Speichern"), S("Salvar"), S("Сохранить"), S("保存"), S("저장"), S("保存"), S("حفظ")}},
    {S("Undo"), {S("पूर्ववत करें"), S("পূর্বাবস্থায় ফেরান"), S("Deshacer"), S("Annuler"), S("Rückgängig"), S("Desfazer"), S("Отменить"), S("元に戻す"), S("실행 취소"), S("撤销"), S("تراجع")}},
    {S("Redo"), {S("फिर से करें"), S("পুনরায় করুন"), S("Rehacer"), S("Rétablir"), S("Wiederholen"), S("Refazer"), S("Повторить"), S("やり直し"), S("다시 실행"), S("重做"), S("إعادة")}},
    {S("Copy"), {S("कॉपी करें"), S("অনুলিপি করুন"), S("Copiar"), S("Copier"), S("Kopieren"), S("Copiar"), S("Копировать"), S("コピー"), S("복사"), S("复制"), S("نسخ")}},
    {S("Paste"), {S("चिपकाएँ"), S("পেস্ট করুন"), S("Pegar"), S("Coller"), S("Einfügen"), S("Colar"), S("Вставить"), S("貼り付け"), S("붙여넣기"), S("粘贴"), S("لصق")}},
    {S("Delete"), {S("हटाएँ"), S("মুছুন"), S("Eliminar"), S("Supprimer"), S("Löschen"), S("Excluir"), S("Удалить"), S("削除"), S("삭제"), S("删除"), S("حذف")}},
    {S("Zoom"), {S("ज़ूम"), S("জুম"), S("Zoom"), S("Zoom"), S("Zoom"), S("Zoom"), S("Масштаб"), S("ズーム"), S("확대/축소"), S("缩放"), S("تكبير")}},
    {S("Pencil"), {S("पेंसिल"), S("পেন্সিল"), S("Lápiz"), S("Crayon"), S("Bleistift"), S("Lápis"), S("Карандаш"), S("鉛筆"), S("연필"), S("铅笔"), S("قلم رصاص")}},
    {S("Brush"), {S("ब्रश"), S("ব্রাশ"), S("Pincel"), S("Pinceau"), S("Pinsel"), S("Pincel"), S("Кисть"), S("ブラシ"), S("브러시"), S("画笔"), S("فرشاة")}},
    {S("Blend"), {S("मिश्रण"), S("মিশ্রণ"), S("Mezclar"), S("Fondu"), S("Mischen"), S("Mesclar"), S("Смешивание"), S("ブレンド"), S("블렌드"), S("混合"), S("مزج")}},
    {S("Eraser"), {S("रबड़"), S("ইরেজার"), S("Borrador"), S("Gomme"), S("Radierer"), S("Borracha"), S("Ластик"), S("消しゴム"), S("지우개"), S("橡皮擦"), S("ممحاة")}},
    {S("Soft Erase"), {S("नरम मिटाना"), S("নরম মোছা"), S("Borrado suave"), S("Gomme douce"), S("Weich radieren"), S("Apagar suave"), S("Мягкий ластик"), S("ソフト消去"), S("부드럽게 지우기"), S("柔和擦除"), S("مسح ناعم")}},
    {S("Select"), {S("चयन"), S("নির্বাচন"), S("Seleccionar"), S("Sélection"), S("Auswählen"), S("Selecionar"), S("Выделение"), S("選択"), S("선택"), S("选择"), S("تحديد")}},
    {S("Transform"), {S("रूपांतरण"), S("রূপান্তর"), S("Transformar"), S("Transformer"), S("Transformieren"), S("Transformar"), S("Трансформация"), S("変形"), S("변형"), S("变换"), S("تحويل")}},
    {S("Shape"), {S("आकृति"), S("আকৃতি"), S("Forma"), S("Forme"), S("Form"), S("Forma"), S("Фигура"), S("図形"), S("도형"), S("形状"), S("شكل")}},
    {S("Fill"), {S("भराव"), S("ভরাট"), S("Relleno"), S("Remplissage"), S("Füllen"), S("Preenchimento"), S("Заливка"), S("塗りつぶし"), S("채우기"), S("填充"), S("تعبئة")}},
    {S("Text"), {S("पाठ"), S("লেখা"), S("Texto"), S("Texte"), S("Text"), S("Texto"), S("Текст"), S("テキスト"), S("텍스트"), S("文本"), S("نص")}},
    {S("Gradient"), {S("ग्रेडिएंट"), S("গ্রেডিয়েন্ট"), S("Degradado"), S("Dégradé"), S("Verlauf"), S("Gradiente"), S("Градиент"), S("グラデーション"), S("그라데이션"), S("渐变"), S("تدرج")}},
    {S("Guides"), {S("मार्गदर्शक"), S("গাইড"), S("Guías"), S("Guides"), S("Hilfslinien"), S("Guias"), S("Направляющие"), S("ガイド"), S("안내선"), S("参考线"), S("الأدلة")}},
    {S("Pick"), {S("चुनें"), S("বাছাই"), S("Muestrear"), S("Prélever"), S("Aufnehmen"), S("Capturar"), S("Взять цвет"), S("取得"), S("추출"), S("拾取"), S("التقاط")}},
    {S("Hand"), {S("हाथ"), S("হাত"), S("Mano"), S("Main"), S("Hand"), S("Mão"), S("Рука"), S("手のひら"), S("손"), S("抓手"), S("اليد")}},
    {S("Opacity"), {S("अपारदर्शिता"), S("অস্বচ্ছতা"), S("Opacidad"), S("Opacité"), S("Deckkraft"), S("Opacidade"), S("Непрозрачность"), S("不透明度"), S("불투명도"), S("不透明度"), S("العتامة")}},
    {S("Tolerance"), {S("सहनशीलता"), S("সহনশীলতা"), S("Tolerancia"), S("Tolérance"), S("Toleranz"), S("Tolerância"), S("Допуск"), S("許容値"), S("허용치"), S("容差"), S("التسامح")}},
    {S("Previous"), {S("पिछला"), S("পূর্ববর্তী"), S("Anterior"), S("Précédent"), S("Zurück"), S("Anterior"), S("Назад"), S("前へ"), S("이전"), S("上一个"), S("السابق")}},
    {S("Theme"), {S("थीम"), S("থিম"), S("Tema"), S("Thème"), S("Design"), S("Tema"), S("Тема"), S("テーマ"), S("테마"), S("主题"), S("السمة")}},
    {S("Tool Strip"), {S("उपकरण पट्टी")}},
};

// Layer masks, merge down and advanced stills.
const Row INTEGRATED_STUDIO_BEHAVIOR_TRANSLATIONS[] = {
    {S("Layer Mask and Merge"), {S("परत मास्क और विलय"), S("স্তর মাস্ক ও একত্রীকরণ"), S("Máscara de capa y combinar"), S("Masque de calque et fusion"), S("Ebenenmaske und Zusammenführen"), S("Máscara de camada e mesclagem"), S("Маска слоя и объединение"), S("レイヤーマスクと結合"), S("레이어 마스크 및 병합"), S("图层蒙版与合并"), S("قناع الطبقة والدمج")}},
    {S("Add White Layer Mask"), {S("सफ़ेद परत मास्क जोड़ें"), S("সাদা স্তর মাস্ক যোগ করুন"), S("Añadir máscara de capa blanca"), S("Ajouter un masque de calque blanc"), S("Weiße Ebenenmaske hinzufügen"), S("Adicionar máscara de camada branca"), S("Добавить белую маску слоя"), S("白のレイヤーマスクを追加"), S("흰색 레이어 마스크 추가"), S("添加白色图层蒙版"), S("إضافة قناع طبقة أبيض")}},
    {S("Mask from Artwork Alpha"), {S("कलाकृति अल्फ़ा से मास्क"), S("শিল্পকর্মের আলফা থেকে মাস্ক"), S("Máscara desde el alfa del dibujo"), S("Masque depuis l'alpha du dessin"), S("Maske aus Bild-Alpha"), S("Máscara a partir do alfa da arte"), S("Маска из альфы рисунка"), S("描画のアルファからマスク"), S("아트워크 알파로 마스크"), S("从图稿透明度创建蒙版"), S("قناع من شفافية العمل الفني")}},
    {S("Mask from Canvas Selection"), {S("कैनवास चयन से मास्क"), S("ক্যানভাস নির্বাচন থেকে মাস্ক"), S("Máscara desde la selección del lienzo"), S("Masque depuis la sélection de la toile"), S("Maske aus Leinwandauswahl"), S("Máscara a partir da seleção da tela"), S("Маска из выделения холста"), S("キャンバスの選択範囲からマスク"), S("캔버스 선택 영역으로 마스크"), S("从画布选区创建蒙版"), S("قناع من تحديد اللوحة")}},
    {S("Enable or Disable Layer Mask"), {S("परत मास्क चालू या बंद करें"), S("স্তর মাস্ক চালু বা বন্ধ করুন"), S("Activar o desactivar máscara de capa"), S("Activer ou désactiver le masque de calque"), S("Ebenenmaske ein- oder ausschalten"), S("Ativar ou desativar máscara de camada"), S("Включить или отключить маску слоя"), S("レイヤーマスクの有効/無効"), S("레이어 마스크 켜기/끄기"), S("启用或停用图层蒙版"), S("تفعيل قناع الطبقة أو تعطيله")}},
    {S("Invert Layer Mask"), {S("परत मास्क उलटें"), S("স্তর মাস্ক উল্টান"), S("Invertir máscara de capa"), S("Inverser le masque de calque"), S("Ebenenmaske umkehren"), S("Inverter máscara de camada"), S("Инвертировать маску слоя"), S("レイヤーマスクを反転"), S("레이어 마스크 반전"), S("反转图层蒙版"), S("عكس قناع الطبقة")}},
    {S("Remove Layer Mask"), {S("परत मास्क हटाएँ"), S("স্তর মাস্ক সরান"), S("Quitar máscara de capa"), S("Supprimer le masque de calque"), S("Ebenenmaske entfernen"), S("Remover máscara de camada"), S("Удалить маску слоя"), S("レイヤーマスクを削除"), S("레이어 마스크 제거"), S("移除图层蒙版"), S("إزالة قناع الطبقة")}},
    {S("Merge Layer Down"), {S("परत को नीचे विलय करें"), S("স্তর নিচে একত্র করুন"), S("Combinar capa hacia abajo"), S("Fusionner avec le calque inférieur"), S("Ebene nach unten zusammenführen"), S("Mesclar camada para baixo"), S("Объединить с нижним слоем"), S("下のレイヤーと結合"), S("아래 레이어와 병합"), S("向下合并图层"), S("دمج الطبقة للأسفل")}},
    {S("Advanced Still: PSD, SVG, PDF, TIFF, WebP"), {S("उन्नत स्थिर चित्र: PSD, SVG, PDF, TIFF, WebP"), S("উন্নত স্থিরচিত্র: PSD, SVG, PDF, TIFF, WebP"), S("Imagen fija avanzada: PSD, SVG, PDF, TIFF, WebP"), S("Image fixe avancée : PSD, SVG, PDF, TIFF, WebP"), S("Erweitertes Standbild: PSD, SVG, PDF, TIFF, WebP"), S("Imagem estática avançada: PSD, SVG, PDF, TIFF, WebP"), S("Расширенный кадр: PSD, SVG, PDF, TIFF, WebP"), S("高度な静止画: PSD, SVG, PDF, TIFF, WebP"), S("고급 정지 이미지: PSD, SVG, PDF, TIFF, WebP"), S("高级静态图像：PSD、SVG、PDF、TIFF、WebP"), S("صورة ثابتة متقدمة: PSD, SVG, PDF, TIFF, WebP")}},
    {S("Active Layer Still"), {S("सक्रिय परत स्थिर चित्र"), S("সক্রিয় স্তরের স্থিরচিত্র"), S("Imagen fija de la capa activa"), S("Image fixe du calque actif"), S("Standbild der aktiven Ebene"), S("Imagem estática da camada ativa"), S("Кадр активного слоя"), S("アクティブレイヤーの静止画"), S("활성 레이어 정지 이미지"), S("活动图层静态图像"), S("صورة ثابتة للطبقة النشطة")}},
    {S("Visible Layers as PNG Files"), {S("दृश्यमान परतें PNG फ़ाइलों के रूप में"), S("দৃশ্যমান স্তর PNG ফাইল হিসেবে"), S("Capas visibles como archivos PNG"), S("Calques visibles en fichiers PNG"), S("Sichtbare Ebenen als PNG-Dateien"), S("Camadas visíveis como arquivos PNG"), S("Видимые слои как файлы PNG"), S("表示レイヤーを PNG ファイルに"), S("보이는 레이어를 PNG 파일로"), S("可见图层导出为 PNG 文件"), S("الطبقات المرئية كملفات PNG")}},
};

// Selection and frame clipboard commands.
const Row FINAL_UI_CLIPBOARD_TRANSLATIONS[] = {
    {S("Copy Selection"), {S("चयन कॉपी करें"), S("নির্বাচন অনুলিপি করুন"), S("Copiar selección"), S("Copier la sélection"), S("Auswahl kopieren"), S("Copiar seleção"), S("Копировать выделение"), S("選択範囲をコピー"), S("선택 영역 복사"), S("复制选区"), S("نسخ التحديد")}},
    {S("Cut Selection"), {S("चयन काटें"), S("নির্বাচন কাটুন"), S("Cortar selección"), S("Couper la sélection"), S("Auswahl ausschneiden"), S("Recortar seleção"), S("Вырезать выделение"), S("選択範囲を切り取り"), S("선택 영역 잘라내기"), S("剪切选区"), S("قص التحديد")}},
    {S("Paste Selection"), {S("चयन चिपकाएँ"), S("নির্বাচন পেস্ট করুন"), S("Pegar selección"), S("Coller la sélection"), S("Auswahl einfügen"), S("Colar seleção"), S("Вставить выделение"), S("選択範囲を貼り付け"), S("선택 영역 붙여넣기"), S("粘贴选区"), S("لصق التحديد")}},
    {S("Delete Selection"), {S("चयनित भाग हटाएँ"), S("নির্বাচিত অংশ মুছুন"), S("Eliminar selección"), S("Supprimer la sélection"), S("Auswahl löschen"), S("Excluir seleção"), S("Удалить выделенное"), S("選択範囲を削除"), S("선택 영역 삭제"), S("删除选区"), S("حذف التحديد")}},
    {S("Frame Clipboard"), {S("फ़्रेम क्लिपबोर्ड"), S("ফ্রেম ক্লিপবোর্ড"), S("Portapapeles de fotogramas"), S("Presse-papiers d'images"), S("Bild-Zwischenablage"), S("Área de transferência de quadros"), S("Буфер кадров"), S("フレームクリップボード"), S("프레임 클립보드"), S("帧剪贴板"), S("حافظة الإطارات")}},
    {S("Copy Selected Frames"), {S("चयनित फ़्रेम कॉपी करें"), S("নির্বাচিত ফ্রেম অনুলিপি করুন"), S("Copiar fotogramas seleccionados"), S("Copier les images sélectionnées"), S("Ausgewählte Bilder kopieren"), S("Copiar quadros selecionados"), S("Копировать выбранные кадры"), S("選択フレームをコピー"), S("선택한 프레임 복사"), S("复制所选帧"), S("نسخ الإطارات المحددة")}},
    {S("Cut Selected Frames"), {S("चयनित फ़्रेम काटें"), S("নির্বাচিত ফ্রেম কাটুন"), S("Cortar fotogramas seleccionados"), S("Couper les images sélectionnées"), S("Ausgewählte Bilder ausschneiden"), S("Recortar quadros selecionados"), S("Вырезать выбранные кадры"), S("選択フレームを切り取り"), S("선택한 프레임 잘라내기"), S("剪切所选帧"), S("قص الإطارات المحددة")}},
    {S("Paste Frames"), {S("फ़्रेम चिपकाएँ"), S("ফ্রেম পেস্ট করুন"), S("Pegar fotogramas"), S("Coller les images"), S("Bilder einfügen"), S("Colar quadros"), S("Вставить кадры"), S("フレームを貼り付け"), S("프레임 붙여넣기"), S("粘贴帧"), S("لصق الإطارات")}},
    {S("Delete Selected Frames"), {S("चयनित फ़्रेम हटाएँ"), S("নির্বাচিত ফ্রেম মুছুন"), S("Eliminar fotogramas seleccionados"), S("Supprimer les images sélectionnées"), S("Ausgewählte Bilder löschen"), S("Excluir quadros selecionados"), S("Удалить выбранные кадры"), S("選択フレームを削除"), S("선택한 프레임 삭제"), S("删除所选帧"), S("حذف الإطارات المحددة")}},
};

// Workspace windows and canvas transfer.
const Row INTEGRATED_WORKSPACE_TRANSFER_TRANSLATIONS[] = {
    {S("Window"), {S("विंडो"), S("উইন্ডো"), S("Ventana"), S("Fenêtre"), S("Fenster"), S("Janela"), S("Окно"), S("ウィンドウ"), S("창"), S("窗口"), S("نافذة")}},
    {S("New Workspace Window"), {S("नई कार्यक्षेत्र विंडो"), S("নতুন কর্মক্ষেত্র উইন্ডো"), S("Nueva ventana de trabajo"), S("Nouvelle fenêtre d'espace de travail"), S("Neues Arbeitsbereichsfenster"), S("Nova janela de espaço de trabalho"), S("Новое окно рабочей области"), S("新しいワークスペースウィンドウ"), S("새 작업 공간 창"), S("新建工作区窗口"), S("نافذة مساحة عمل جديدة")}},
    {S("Open in New Workspace Window"), {S("नई कार्यक्षेत्र विंडो में खोलें"), S("নতুন কর্মক্ষেত্র উইন্ডোতে খুলুন"), S("Abrir en una nueva ventana de trabajo"), S("Ouvrir dans une nouvelle fenêtre d'espace de travail"), S("In neuem Arbeitsbereichsfenster öffnen"), S("Abrir em nova janela de espaço de trabalho"), S("Открыть в новом окне рабочей области"), S("新しいワークスペースウィンドウで開く"), S("새 작업 공간 창에서 열기"), S("在新工作区窗口中打开"), S("فتح في نافذة مساحة عمل جديدة")}},
    {S("Duplicate Merged Canvas to New Window"), {S("विलय किए गए कैनवास को नई विंडो में दोहराएँ"), S("একত্রিত ক্যানভাস নতুন উইন্ডোতে অনুলিপি করুন"), S("Duplicar lienzo combinado en una nueva ventana"), S("Dupliquer la toile fusionnée dans une nouvelle fenêtre"), S("Zusammengeführte Leinwand in neues Fenster duplizieren"), S("Duplicar tela mesclada em nova janela"), S("Дублировать объединённый холст в новое окно"), S("結合キャンバスを新しいウィンドウに複製"), S("병합된 캔버스를 새 창으로 복제"), S("将合并画布复制到新窗口"), S("تكرار اللوحة المدمجة في نافذة جديدة")}},
    {S("Canvas Transfer"), {S("कैनवास स्थानांतरण"), S("ক্যানভাস স্থানান্তর"), S("Transferencia de lienzo"), S("Transfert de toile"), S("Leinwandübertragung"), S("Transferência de tela"), S("Перенос холста"), S("キャンバスの転送"), S("캔버스 전송"), S("画布传输"), S("نقل اللوحة")}},
    {S("Copy Merged Canvas"), {S("विलय किया गया कैनवास कॉपी करें"), S("একত্রিত ক্যানভাস অনুলিপি করুন"), S("Copiar lienzo combinado"), S("Copier la toile fusionnée"), S("Zusammengeführte Leinwand kopieren"), S("Copiar tela mesclada"), S("Копировать объединённый холст"), S("結合キャンバスをコピー"), S("병합된 캔버스 복사"), S("复制合并画布"), S("نسخ اللوحة المدمجة")}},
    {S("Paste Canvas as New Layer"), {S("कैनवास को नई परत के रूप में चिपकाएँ"), S("ক্যানভাস নতুন স্তর হিসেবে পেস্ট করুন"), S("Pegar lienzo como nueva capa"), S("Coller la toile comme nouveau calque"), S("Leinwand als neue Ebene einfügen"), S("Colar tela como nova camada"), S("Вставить холст как новый слой"), S("キャンバスを新規レイヤーとして貼り付け"), S("캔버스를 새 레이어로 붙여넣기"), S("将画布粘贴为新图层"), S("لصق اللوحة كطبقة جديدة")}},
};

#undef S

}  // namespace

// Gives code outside this file its way to the tables, which have internal linkage inside the
// unnamed namespace. The result is a small array of non-owning views, so no row or string is
// copied. The views stay valid after the call because the tables have static storage duration, and
// their const elements keep callers from editing a row. The length 5 is part of the return type:
// adding a sixth table means changing it here and in the matching declaration as well as extending
// the list. Raising the length without adding an entry would compile and leave an empty span at
// the end.
std::array<std::span<const Row>, 5> partial_tables() {
    // Each span takes its length from the array type, so a new row is picked up without a count to
    // update; the clipboard table, for example, yields a span of 9 rows and the workspace transfer
    // table one of 7. The entries follow the order in which the tables are defined above. Nothing
    // here merges them or removes repeated keys: "Delete" stands in both the base and the extra
    // table, so a caller walking all the spans meets it twice. Both rows hold the same eleven
    // texts, so either gives the same translation as long as an edit to one is made in the other
    // too.
    return {std::span<const Row>(BASE_TRANSLATIONS), std::span<const Row>(EXTRA_TRANSLATIONS),
            std::span<const Row>(INTEGRATED_STUDIO_BEHAVIOR_TRANSLATIONS),
            std::span<const Row>(FINAL_UI_CLIPBOARD_TRANSLATIONS),
            std::span<const Row>(INTEGRATED_WORKSPACE_TRANSFER_TRANSLATIONS)};
}

}  // namespace ov::catalogue
